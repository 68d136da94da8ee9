// The desktop game as the program makes it (real SDL window, real audio device through
// SDL's disk driver writing what it plays into a temporary file), answered by SDL key
// events queued from another thread while the frame loop runs, as a keyboard would.
// The file is read back: silence before the answer, the right sound after a right
// answer and the other after a wrong one, its spectrum, its level at the volume step,
// nothing with sound off, and the delay from the key to the first sample of the sound,
// counted in what the device played meanwhile.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "captured_stream.hpp"
#include "desktop/desktop_game.hpp"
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

struct Recording {
    std::vector<float> samples;
    int rate = 0;
    std::vector<std::size_t> keys;  // samples the device had been given when each answer's key was queued
    std::uint64_t mixed = 0;          // samples it had been given in all
    std::vector<bool> right;   // whether that answer was right
};

void push_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Plays one level's first answers (true: the right option) with the settings given,
// and reads back what the device was given to play.
Recording play(const SenseSettings& settings, const std::vector<bool>& answers) {
    TempDir dir;
    const fs::path audio = dir.path() / "audio.raw";
    const fs::path sessions = dir.path() / "sessions";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio.c_str(), 1);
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
        frames(3);
        push_key(SDLK_SPACE);
        frames(3);
        for (std::size_t i = 0; i < answers.size(); ++i) {
            EXPECT_TRUE(game->answering());
            const Trial& trial = game->level_manager->get_current_trial();
            const int count = static_cast<int>(trial.options.size());
            const int option = answers[i] ? trial.correct_index : (trial.correct_index + 1) % count;
            // Each key lands at another point of the frame, as a player's would.
            const auto phase = std::chrono::milliseconds(3 + 5 * static_cast<int>(i % 3));
            std::size_t queued = 0;
            std::thread keyboard([&] {
                std::this_thread::sleep_for(phase);
                queued = static_cast<std::size_t>(player->samples_mixed());
                if (option % 2 == 1) push_key(SDLK_RIGHT);
                if (option / 2 == 1) push_key(SDLK_DOWN);
                push_key(SDLK_RETURN);
            });
            frames(3);
            keyboard.join();
            rec.keys.push_back(queued);
            rec.right.push_back(answers[i]);
            while (game->state == State::feedback) frames(1);
            frames(3);
        }
        const std::uint64_t player_mixed = player->samples_mixed();
        // The device closes with the game, and the file with it.
        game.reset();
        rec.mixed = player_mixed;
    }
    rec.samples = samples_of(audio);
    // The file holds what the device was given, and nothing else.
    EXPECT_GE(rec.samples.size(), rec.mixed);
    EXPECT_LE(rec.samples.size(), rec.mixed + static_cast<std::uint64_t>(rec.rate) / 10);
    return rec;
}

std::size_t first_sound_after(const std::vector<float>& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] != 0.0f) return i;
    return s.size();
}

TEST(DesktopSound, RightAndWrongAnswersSoundApartSoonAfterTheKey) {
    struct Case {
        SenseSettings settings;
        float gain;
    };
    for (const Case& c : {Case{{true, 2, false, 2}, volume_gain(2)}, Case{{true, 1, false, 2}, volume_gain(1)}}) {
        SCOPED_TRACE(sense_settings_text(c.settings));
        const Recording rec = play(c.settings, {true, false, true, false});
        ASSERT_EQ(rec.rate, GAME_SOUND_RATE);
        ASSERT_EQ(rec.keys.size(), 4u);
        const std::vector<float>& s = rec.samples;
        // Nothing at all before the first answer: the question itself is silent.
        EXPECT_EQ(first_sound_after(s, 0), first_sound_after(s, rec.keys[0]));
        for (std::size_t i = 0; i < rec.keys.size(); ++i) {
            SCOPED_TRACE("answer " + std::to_string(i + 1));
            const std::size_t start = first_sound_after(s, rec.keys[i]);
            ASSERT_LT(start, s.size());
            // In the device's own time: what it played between the key and the sound.
            const double delay_ms = 1000.0 * static_cast<double>(start - rec.keys[i]) / rec.rate;
            std::printf("answer %zu (%s): first sound %.1f ms after the key\n", i + 1, rec.right[i] ? "right" : "wrong",
                        delay_ms);
            EXPECT_LE(delay_ms, 30.0);
            // The sound and then silence again well before the next answer.
            std::size_t end = start;
            for (std::size_t j = start; j < std::min(s.size(), start + rec.rate); ++j)
                if (s[j] != 0.0f) end = j + 1;
            EXPECT_LE(end - start, static_cast<std::size_t>(0.8 * rec.rate));
            const std::vector<float> heard(s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end));
            const GameSound expected = rec.right[i] ? GameSound::Right : GameSound::Wrong;
            if (rec.right[i]) EXPECT_GT(strongest_hz(heard, rec.rate), 600.0);
            else EXPECT_LT(strongest_hz(heard, rec.rate), 400.0);
            EXPECT_GE(share_below(heard, rec.rate, 2000.0), 0.99);
            const double made = peak_of(make_game_sound(expected, rec.rate));
            EXPECT_NEAR(decibels(peak_of(heard)), decibels(made * c.gain), 0.5);
        }
    }
}

TEST(DesktopSound, NothingIsHeardWithSoundOff) {
    const Recording rec = play({false, 3, false, 2}, {true, false});
    ASSERT_GT(rec.samples.size(), static_cast<std::size_t>(rec.rate)) << "the device played no silence either";
    EXPECT_EQ(first_sound_after(rec.samples, 0), rec.samples.size());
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
