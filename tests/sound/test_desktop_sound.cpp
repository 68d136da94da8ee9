// The desktop game as the program makes it (real SDL window, real audio device through
// SDL's disk driver writing what it plays into named pipes), answered by SDL key events
// queued from another thread while the frame loop runs, as a keyboard would. Each answer
// is given while the device rests, or just as it begins to rest (its close then under
// way), and what it played is read back take by take: silence before the answer, the
// right sound after a right answer and the other after a wrong one, whole and beginning
// and ending at zero, its spectrum, its level at the volume step, nothing with sound off,
// and the delay from the key to the first sample of the sound, in real time: the device's
// opening and what it played before.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "captured_stream.hpp"
#include "desktop/desktop_game.hpp"
#include "disk_audio_tap.hpp"
#include "game_driver.hpp"
#include "senses/game_sounds.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_sound_player.hpp"
#include "choice_engine_view.hpp"
#include "household/sense_settings.hpp"
#include "senses/sound_cues.hpp"
#include "spectrum.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

struct Recording {
    std::vector<DiskAudioTap::Take> takes;  // each opening of the device
    int rate = 0;
    std::vector<Clock::time_point> keys;  // when each answer's key was queued
    std::uint64_t mixed = 0;              // samples the device was given in all
    std::vector<bool> right;              // whether that answer was right
    std::vector<bool> closing;            // whether a device was still closing as that key came
    std::vector<double> frame_after_ms;   // when the frame that took that key began, after the key
};

// When each answer's key is queued: some milliseconds after the device has closed, or
// `after` the moment its rest begins, when the device is handed to be closed.
struct KeyTiming {
    bool at_rest_start = false;
    std::chrono::milliseconds after{0};
};

void push_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Plays one level's first answers (true: the right option) with the settings given,
// each key given as `timing` says, and reads back what the device was given to play.
Recording play(const SenseSettings& settings, const std::vector<bool>& answers, KeyTiming timing = {}) {
    TempDir dir;
    DiskAudioTap tap(dir.path());
    const fs::path sessions = dir.path() / "sessions";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    EXPECT_TRUE(save_sense_settings(sessions, settings));

    Recording rec;
    {
        media::SdlBackend backend;
        std::unique_ptr<ChoiceGame> game = make_desktop_game(backend, scene_options(sessions));
        auto* cues = game->find_extension<SoundCues>();
        auto* player = cues ? dynamic_cast<media::SdlSoundPlayer*>(&cues->player()) : nullptr;
        if (player == nullptr || !player->is_open()) {
            ADD_FAILURE() << "no sound player on the disk driver";
            return rec;
        }
        rec.rate = player->sample_rate();
        const auto frames = [&](int n) {
            for (int i = 0; i < n; ++i) game->run_frame();
        };
        const auto closed = [&] { return player->is_resting() && !player->is_closing(); };
        const auto until_rested = [&] {
            for (int i = 0; i < 300 && !closed(); ++i) frames(1);
            EXPECT_TRUE(closed()) << "the device still open five seconds after a sound";
        };
        frames(3);
        push_key(SDLK_SPACE);
        frames(3);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_TRUE(game->answering());
            if (!timing.at_rest_start) until_rested();
            const Trial& trial = game->level_manager->get_current_trial();
            const int count = static_cast<int>(trial.options.size());
            const int option = answers[i] ? trial.correct_index : (trial.correct_index + 1) % count;
            // Each key lands at another point of the frame, as a player's would.
            const auto phase =
                timing.at_rest_start ? timing.after : std::chrono::milliseconds(3 + 5 * static_cast<int>(i % 3));
            Clock::time_point queued;
            bool closing = false;
            std::thread keyboard([&] {
                // The rest begins on the player's own thread, while the frames run.
                while (timing.at_rest_start && !player->is_resting())
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                std::this_thread::sleep_for(phase);
                queued = Clock::now();
                closing = player->is_closing();
                if (option % 2 == 1) push_key(SDLK_RIGHT);
                if (option / 2 == 1) push_key(SDLK_DOWN);
                push_key(SDLK_RETURN);
            });
            // The sound is asked for in the frame that takes the answer.
            Clock::time_point frame_began;
            for (int f = 0; f < 300 && game->state == State::playing; ++f) {
                frame_began = Clock::now();
                frames(1);
            }
            keyboard.join();
            rec.frame_after_ms.push_back(std::chrono::duration<double, std::milli>(frame_began - queued).count());
            rec.closing.push_back(closing);
            rec.keys.push_back(queued);
            rec.right.push_back(answers[i]);
            while (game->state == State::feedback) frames(1);
            frames(3);
        }
        until_rested();
        const std::uint64_t player_mixed = player->samples_mixed();
        // The device closes with the game.
        game.reset();
        rec.mixed = player_mixed;
    }
    rec.takes = tap.finish();
    // The takes hold what the device was given, and nothing else.
    const std::size_t played = DiskAudioTap::joined(rec.takes).size();
    EXPECT_GE(played, rec.mixed);
    EXPECT_LE(played, rec.mixed + rec.takes.size() * static_cast<std::uint64_t>(rec.rate) / 10);
    return rec;
}

std::size_t first_sound_after(const std::vector<float>& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] != 0.0f) return i;
    return s.size();
}

// The samples from the first to the last that is not zero.
std::size_t sounding_length(const std::vector<float>& s) {
    const std::size_t start = first_sound_after(s, 0);
    std::size_t end = start;
    for (std::size_t j = start; j < s.size(); ++j)
        if (s[j] != 0.0f) end = j + 1;
    return end - start;
}

// Each answer's sound in the recording: silence before the first answer, then for each
// answer a device opened after its key, with the sound whole, at the gain, beginning and
// ending at zero, and the delay from the key to its first sample at most 30 ms.
void expect_answer_sounds(const Recording& rec, float gain) {
    ASSERT_EQ(rec.rate, GAME_SOUND_RATE);
    // Nothing at all before the first answer: the question itself is silent.
    for (const DiskAudioTap::Take& take : rec.takes)
        if (take.opened < rec.keys[0]) {
            EXPECT_EQ(first_sound_after(take.samples, 0), take.samples.size());
        }
    // Every opening begins and ends at zero, one closed as a sound opened the next too.
    for (const DiskAudioTap::Take& take : rec.takes) {
        EXPECT_EQ(take.samples.front(), 0.0f);
        EXPECT_EQ(take.samples.back(), 0.0f);
    }
    for (std::size_t i = 0; i < rec.keys.size(); ++i) {
        SCOPED_TRACE("answer " + std::to_string(i + 1));
        // The device rested at the key: the sound opened it again.
        const auto take = std::find_if(rec.takes.begin(), rec.takes.end(),
                                       [&](const DiskAudioTap::Take& t) { return t.opened >= rec.keys[i]; });
        ASSERT_NE(take, rec.takes.end()) << "the device did not open for the sound";
        if (i + 1 < rec.keys.size()) {
            EXPECT_LT(take->opened, rec.keys[i + 1]);
        }
        const std::vector<float>& s = take->samples;
        const std::size_t start = first_sound_after(s, 0);
        ASSERT_LT(start, s.size());
        // In real time: the device's opening, then what it played before the sound.
        const double delay_ms = std::chrono::duration<double, std::milli>(take->opened - rec.keys[i]).count() +
                                1000.0 * static_cast<double>(start) / rec.rate;
        // The frame loop's share of it, which a loaded machine stretches.
        std::printf("answer %zu (%s%s): first sound %.1f ms after the key, taken by a frame %.1f ms after it\n", i + 1,
                    rec.right[i] ? "right" : "wrong", rec.closing[i] ? ", the rested device still closing" : "",
                    delay_ms, rec.frame_after_ms[i]);
        EXPECT_LE(delay_ms, 30.0);
        // One sound, whole, then silence until the device rests.
        const std::size_t end = start + sounding_length(s);
        const std::vector<float> heard(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end));
        const GameSound expected = rec.right[i] ? GameSound::Right : GameSound::Wrong;
        const std::vector<float> made = make_game_sound(expected, rec.rate);
        // As long as the sound made, at the gain and in 16-bit steps: nothing cut off.
        std::vector<float> stepped(made.size());
        for (std::size_t j = 0; j < made.size(); ++j)
            stepped[j] = static_cast<float>(std::lround(made[j] * gain * 32767.0f));
        EXPECT_NEAR(static_cast<double>(heard.size()), static_cast<double>(sounding_length(stepped)), 2.0);
        // The sound's first and last samples that are not zero are at the quietest step.
        EXPECT_LE(std::abs(heard.front()), 2.0f / 32767.0f);
        EXPECT_LE(std::abs(heard.back()), 2.0f / 32767.0f);
        if (rec.right[i]) EXPECT_GT(strongest_hz(heard, rec.rate), 600.0);
        else EXPECT_LT(strongest_hz(heard, rec.rate), 400.0);
        EXPECT_GE(share_below(heard, rec.rate, 2000.0), 0.99);
        EXPECT_NEAR(decibels(peak_of(heard)), decibels(peak_of(made) * gain), 0.5);
    }
}

TEST(DesktopSound, RightAndWrongAnswersSoundApartSoonAfterTheKeyWholeAndWithoutClicks) {
    struct Case {
        SenseSettings settings;
        float gain;
    };
    for (const Case& c : {Case{{true, 2, false, 2}, volume_gain(2)}, Case{{true, 1, false, 2}, volume_gain(1)}}) {
        SCOPED_TRACE(sense_settings_text(c.settings));
        const Recording rec = play(c.settings, {true, false, true, false});
        ASSERT_EQ(rec.keys.size(), 4u);
        expect_answer_sounds(rec, c.gain);
    }
}

// A key that comes as the device begins to rest must not wait for the close (SDL's
// audio thread drains for 20 ms or more) nor for an opening after it: the sound opens a
// new device beside the closing one. Each game's device rests half a second after it
// opened, while the first question is shown; the key comes 0 to 19 ms after, and the
// frame that takes it up to a frame later.
TEST(DesktopSound, AnAnswerAsTheDeviceBeginsToRestSoundsWithoutWaitingForTheClose) {
    const SenseSettings settings{true, 2, false, 2};
    int while_closing = 0;
    const int games = 20;
    for (int i = 0; i < games; ++i) {
        const KeyTiming timing{true, std::chrono::milliseconds(i)};
        SCOPED_TRACE("key " + std::to_string(timing.after.count()) + " ms after the rest began");
        const Recording rec = play(settings, {i % 2 == 0}, timing);
        ASSERT_EQ(rec.keys.size(), 1u);
        expect_answer_sounds(rec, volume_gain(2));
        while_closing += rec.closing[0] ? 1 : 0;
    }
    std::printf("%d of %d keys came while the rested device was closing\n", while_closing, games);
    // Most keys landed inside the close, or this would test the closed device again.
    EXPECT_GE(2 * while_closing, games);
}

TEST(DesktopSound, NothingIsHeardWithSoundOffAndTheDeviceRests) {
    const Recording rec = play({false, 3, false, 2}, {true, false});
    ASSERT_FALSE(rec.takes.empty()) << "the device played no silence either";
    for (const DiskAudioTap::Take& take : rec.takes) {
        EXPECT_LT(take.opened, rec.keys[0]) << "the device opened again for nothing";
        EXPECT_EQ(first_sound_after(take.samples, 0), take.samples.size());
    }
}

TEST(DesktopSound, AMissingAudioDriverLeavesASilentGameAndOneLine) {
    TempDir dir;
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    CapturedStream said(2);
    {
        media::SdlBackend backend;
        auto game = make_desktop_game(backend, scene_options(dir.path()));
        game->handle_events({media::Event::key_down(media::Key::Space)});
        game->update();
        game->handle_events({media::Event::key_down(media::Key::Return)});
        game->update();
        EXPECT_EQ(game->state, State::feedback);
        auto again = std::make_unique<media::SdlSoundPlayer>(GAME_SOUND_RATE);
        EXPECT_FALSE(again->is_open());
        again->play(again->add_sound({0.1f, 0.2f}), 1.0f);
    }
    const std::string err = said.text();
    // SDL's own video may add lines of its own (XDG_RUNTIME_DIR); ours is one.
    std::size_t ours = 0;
    for (std::size_t at = err.find("sound:"); at != std::string::npos; at = err.find("sound:", at + 1)) ++ours;
    EXPECT_EQ(ours, 1u) << err;
    EXPECT_NE(err.find("sound: no audio device (Audio target 'no-such-driver' not available); the game goes on"),
              std::string::npos) << err;
}

}  // namespace
}  // namespace kelmiro
