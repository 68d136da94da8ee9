// The game's sounds measured as a listener would: length, peak, the onset and the end,
// where their energy lies (a discrete Fourier transform of the test's own, not the
// synthesis), how loud each is next to the others, and what the cues play when.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game_driver.hpp"
#include "senses/game_sounds.hpp"
#include "senses/sound_cues.hpp"
#include "spectrum.hpp"

namespace kelmiro {
namespace {

const char* name_of(GameSound s) {
    switch (s) {
        case GameSound::Right: return "right";
        case GameSound::Wrong: return "wrong";
        case GameSound::LevelEnd: return "level end";
        case GameSound::GameEnd: return "game end";
    }
    return "?";
}

double db(double amplitude) { return decibels(amplitude); }

// Loudness as the RMS of the loudest 300 ms: long enough to take in a whole chime, as
// the ear sums a short sound.
double loudness(const std::vector<float>& s, int rate) {
    const std::size_t w = std::size_t(0.3 * rate);
    double sum = 0.0, best = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        sum += double(s[i]) * s[i];
        if (i >= w) sum -= double(s[i - w]) * s[i - w];
        best = std::max(best, sum);
    }
    return std::sqrt(best / double(w));
}

TEST(GameSounds, ShortSoftBelowTwoKilohertzAndEquallyLoudAtEveryRate) {
    for (int rate : {48000, 44100, 22050}) {
        std::vector<double> levels;
        for (GameSound sound : ALL_GAME_SOUNDS) {
            SCOPED_TRACE(std::string(name_of(sound)) + " at " + std::to_string(rate));
            const std::vector<float> s = make_game_sound(sound, rate);
            const double seconds = double(s.size()) / rate;
            EXPECT_GT(seconds, 0.2);
            EXPECT_LE(seconds, 0.8);
            const double peak = peak_of(s);
            EXPECT_LE(db(peak), -12.0);
            EXPECT_GE(db(peak), -20.0) << "too soft to hear at the loudest step";
            // A rounded onset: nothing in the first millisecond, not yet full after 10 ms.
            const std::size_t ms = std::size_t(rate / 1000);
            EXPECT_LT(peak_of(s, 0, ms), 0.02 * peak);
            EXPECT_LT(peak_of(s, 0, 10 * ms), 0.75 * peak_of(s, 0, s.size() / 4));
            // And an end that dies away rather than stops.
            EXPECT_LT(peak_of(s, s.size() - ms), 0.02 * peak);
            const double below = share_below(s, rate, 2000.0);
            EXPECT_GE(below, 0.99);
            levels.push_back(db(loudness(s, rate)));
            if (rate == 48000)
                std::printf("%-9s %.3f s  peak %.1f dBFS  loudness %.1f dBFS  above 2 kHz %.2g%%  strongest %.0f Hz\n",
                            name_of(sound), seconds, db(peak), levels.back(), 100.0 * (1.0 - below), strongest_hz(s, rate));
        }
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LE(*high - *low, 2.0) << "loudness spread at " << rate << " Hz";
    }
}

TEST(GameSounds, RightSoundsHighAndWrongLowSoTheyAreToldApart) {
    const std::vector<float> right = make_game_sound(GameSound::Right, GAME_SOUND_RATE);
    const std::vector<float> wrong = make_game_sound(GameSound::Wrong, GAME_SOUND_RATE);
    EXPECT_GT(strongest_hz(right, GAME_SOUND_RATE), 600.0);
    EXPECT_LT(strongest_hz(wrong, GAME_SOUND_RATE), 400.0);
    // A falling pair: the second half of the wrong sound is lower than its first.
    const std::vector<float> first(wrong.begin(), wrong.begin() + GAME_SOUND_RATE * 15 / 100);
    const std::vector<float> last(wrong.begin() + GAME_SOUND_RATE * 30 / 100, wrong.end());
    EXPECT_GT(strongest_hz(first, GAME_SOUND_RATE), strongest_hz(last, GAME_SOUND_RATE) + 30.0);
}

TEST(GameSounds, VolumeStepsRiseFiveDecibelsEachAndStayInRange) {
    struct Case {
        int step;
        double db;
    };
    for (const Case c : {Case{0, -10.0}, Case{1, -10.0}, Case{2, -5.0}, Case{3, 0.0}, Case{4, 0.0}})
        EXPECT_NEAR(db(volume_gain(c.step)), c.db, 0.01) << c.step;
}

TEST(SoundCues, OneSoundPerUpdateTheBiggestMomentWinning) {
    using K = MomentKind;
    struct Case {
        std::vector<Moment> moments;
        Cue cue;
    };
    const Case cases[] = {
        {{}, {}},
        {{{K::QuestionShown}}, {}},
        {{{K::Answered, true}}, {true, GameSound::Right, false}},
        {{{K::Answered, false}, {K::QuestionShown}}, {true, GameSound::Wrong, false}},
        {{{K::Answered, true}, {K::LevelFinished}}, {true, GameSound::LevelEnd, false}},
        {{{K::LevelFinished}, {K::Answered, true}}, {true, GameSound::LevelEnd, false}},
        {{{K::LevelFinished}, {K::GameFinished}}, {true, GameSound::GameEnd, false}},
        {{{K::Answered, true}, {K::LeftPlay}}, {false, GameSound::Right, true}},
    };
    for (const Case& c : cases) {
        const Cue cue = cue_for(c.moments);
        EXPECT_EQ(cue.play, c.cue.play) << c.moments.size();
        EXPECT_EQ(cue.stop, c.cue.stop) << c.moments.size();
        if (c.cue.play) {
            EXPECT_EQ(cue.sound, c.cue.sound) << c.moments.size();
        }
    }
}

// A device in memory: what was added and what was asked to play, in order.
struct Heard {
    std::vector<std::vector<float>> sounds;
    std::vector<std::pair<int, float>> played;
    int stops = 0;
    // Answers that a later extension had seen at each play, when one counts them.
    const int* answers_seen = nullptr;
    std::vector<int> seen_at_play;
};
class MemoryPlayer : public media::SoundPlayer {
public:
    explicit MemoryPlayer(Heard& heard) : heard_(heard) {}
    int sample_rate() const override { return 16000; }
    int add_sound(std::vector<float> samples) override {
        heard_.sounds.push_back(std::move(samples));
        return int(heard_.sounds.size()) - 1;
    }
    void play(int sound, float gain) override {
        heard_.played.push_back({sound, gain});
        if (heard_.answers_seen != nullptr) heard_.seen_at_play.push_back(*heard_.answers_seen);
    }
    void stop_all() override { ++heard_.stops; }

private:
    Heard& heard_;
};

TEST(SoundCues, ARealGameSoundsItsAnswersAndEndsAsTheSettingsSay) {
    struct Case {
        SenseSettings settings;
        bool sounds;
        float gain;
    };
    for (const Case& c : {Case{{true, 2, false, 2}, true, volume_gain(2)}, Case{{true, 1, true, 3}, true, volume_gain(1)},
                          Case{{false, 3, false, 2}, false, 0.0f}}) {
        SCOPED_TRACE(sense_settings_text(c.settings));
        TestGame play;
        Heard heard;
        play.game->attach(std::make_unique<SoundCues>(std::make_unique<MemoryPlayer>(heard),
                                                                   [&] { return c.settings; }));
        ASSERT_EQ(heard.sounds.size(), 4u);
        EXPECT_EQ(heard.sounds[int(GameSound::Right)], make_game_sound(GameSound::Right, 16000));

        play.key(media::Key::Space);
        EXPECT_TRUE(heard.played.empty()) << "a question alone is silent";
        play.answer_by_keyboard((play.trial().correct_index + 1) % int(play.trial().options.size()));
        play.finish_feedback();
        play.play_to_level_complete();
        std::vector<int> ids;
        for (const auto& [id, gain] : heard.played) {
            ids.push_back(id);
            EXPECT_FLOAT_EQ(gain, c.gain);
        }
        const int R = int(GameSound::Right), W = int(GameSound::Wrong), L = int(GameSound::LevelEnd);
        EXPECT_EQ(ids, c.sounds ? (std::vector<int>{W, R, R, R, R, L}) : std::vector<int>{});
        play.key(media::Key::Escape);
        EXPECT_EQ(heard.stops, 0) << "the summary is not play";
    }
}

TEST(SoundCues, LeavingALevelStopsWhatSounds) {
    TestGame play;
    Heard heard;
    play.game->attach(
        std::make_unique<SoundCues>(std::make_unique<MemoryPlayer>(heard), [] { return SenseSettings{}; }));
    play.key(media::Key::Space);
    play.answer_by_keyboard(play.trial().correct_index);
    play.key(media::Key::Escape);
    EXPECT_EQ(heard.played.size(), 1u);
    EXPECT_EQ(heard.stops, 1);
}

// Made later (the browser's start): nothing at start, a sound played before its turn is
// made that moment, and make_next() makes the others one a call, each once.
TEST(SoundCues, SoundsMadeLaterAreMadeWhenFirstPlayedOrOneACall) {
    TestGame play;
    Heard heard;
    auto& cues = play.game->attach(std::make_unique<SoundCues>(
        std::make_unique<MemoryPlayer>(heard), [] { return SenseSettings{}; }, SoundCues::Making::Later));
    EXPECT_TRUE(heard.sounds.empty()) << "a sound made at start";
    play.key(media::Key::Space);
    play.answer_by_keyboard((play.trial().correct_index + 1) % int(play.trial().options.size()));
    ASSERT_EQ(heard.sounds.size(), 1u);
    EXPECT_EQ(heard.sounds[0], make_game_sound(GameSound::Wrong, 16000));
    ASSERT_EQ(heard.played.size(), 1u);
    EXPECT_EQ(heard.played[0].first, 0);

    std::vector<std::vector<float>> made_next;
    while (cues.make_next()) {
        ASSERT_EQ(heard.sounds.size(), made_next.size() + 2) << "one sound a call";
        made_next.push_back(heard.sounds.back());
    }
    EXPECT_EQ(made_next, (std::vector<std::vector<float>>{make_game_sound(GameSound::Right, 16000),
                                                          make_game_sound(GameSound::LevelEnd, 16000),
                                                          make_game_sound(GameSound::GameEnd, 16000)}));
    // A sound made by make_next() plays under its own number, and nothing is made again.
    play.finish_feedback();
    play.answer_by_keyboard(play.trial().correct_index);
    ASSERT_EQ(heard.played.size(), 2u);
    EXPECT_EQ(heard.played[1].first, 1);
    EXPECT_EQ(heard.sounds.size(), 4u);
}

// The desktop's making: nothing before the first frame, every sound right after it was
// shown, and nothing made again.
TEST(SoundCues, SoundsMadeAfterTheFirstFrameWaitForItsPresent) {
    TestGame play;
    Heard heard;
    std::vector<std::size_t> made_at_present;
    play.backend.window().on_present = [&] { made_at_present.push_back(heard.sounds.size()); };
    play.game->attach(std::make_unique<SoundCues>(std::make_unique<MemoryPlayer>(heard),
                                                  [] { return SenseSettings{}; },
                                                  SoundCues::Making::AfterFirstFrame));
    EXPECT_TRUE(heard.sounds.empty()) << "a sound made at start";
    play.game->run_frame();
    EXPECT_EQ(made_at_present, std::vector<std::size_t>{0});
    EXPECT_EQ(heard.sounds.size(), ALL_GAME_SOUNDS.size());
    play.game->run_frame();
    play.key(media::Key::Space);
    play.answer_by_keyboard(play.trial().correct_index);
    EXPECT_EQ(heard.sounds.size(), ALL_GAME_SOUNDS.size());
    ASSERT_EQ(heard.played.size(), 1u);
    EXPECT_EQ(heard.sounds[static_cast<std::size_t>(heard.played[0].first)], make_game_sound(GameSound::Right, 16000));
}

// The engine's verdict picks the sound, whatever sentence the feedback shows: a right
// answer under a longer sentence still sounds right, a wrong one under the right
// answer's own sentence still sounds wrong.
TEST(SoundCues, TheAnswersOutcomeNotItsSentenceDecidesTheSound) {
    const struct {
        bool right;
        const char* sentence;  // put in place of the engine's own before the update
        GameSound heard;
    } cases[] = {
        {true, "맞았습니다. 아주 잘하셨어요!", GameSound::Right},
        {true, "", GameSound::Right},
        {false, "맞았습니다.", GameSound::Wrong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        TestGame play;
        Heard heard;
        play.game->attach(std::make_unique<SoundCues>(std::make_unique<MemoryPlayer>(heard), [] { return SenseSettings{}; }));
        play.key(media::Key::Space);
        const Trial& trial = play.trial();
        const int option = c.right ? trial.correct_index : (trial.correct_index + 1) % int(trial.options.size());
        play.game->_handle_choice(option);
        play.game->feedback_text = c.sentence;
        play.game->update();
        ASSERT_EQ(heard.played.size(), 1u);
        EXPECT_EQ(heard.played[0].first, int(c.heard));
        ASSERT_TRUE(play.game->play().answer.has_value());
        EXPECT_EQ(play.game->play().answer->correct, c.right);
        EXPECT_EQ(play.game->play().answer->chosen, trial.options[static_cast<std::size_t>(option)]);
        EXPECT_EQ(play.game->play().answer->level, 1);
        EXPECT_EQ(play.game->play().answer->question, 1);
    }
}

// The desktop game's answer log comes after the cues and flushes each answer's row to
// disk, which on a busy disk takes longer than a sound may wait: the sound goes first,
// once, and the level's end still sounds after its feedback.
TEST(SoundCues, AnAnswersSoundIsAskedForBeforeTheExtensionsAfterTheCuesSeeTheAnswer) {
    struct AnswerCounter : Extension {
        int seen = 0;
        void on_answer(ChoiceGame& /*game*/, const Answer& /*answer*/) override { ++seen; }
    };
    TestGame play;
    Heard heard;
    play.game->attach(std::make_unique<SoundCues>(std::make_unique<MemoryPlayer>(heard), [] { return SenseSettings{}; }));
    const AnswerCounter& counter = play.game->attach(std::make_unique<AnswerCounter>());
    heard.answers_seen = &counter.seen;
    play.key(media::Key::Space);
    play.answer_by_keyboard(play.trial().correct_index);
    ASSERT_EQ(heard.played.size(), 1u);
    EXPECT_EQ(heard.seen_at_play, std::vector<int>{0});
    play.finish_feedback();
    play.play_to_level_complete();
    std::vector<int> ids;
    for (const auto& [id, gain] : heard.played) ids.push_back(id);
    const int R = int(GameSound::Right), L = int(GameSound::LevelEnd);
    EXPECT_EQ(ids, (std::vector<int>{R, R, R, R, R, L}));
    // Each answer's sound before that answer reached the counter; the level's end after all five.
    EXPECT_EQ(heard.seen_at_play, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SoundCues, APreviewPlaysTheRightSoundAtTheChosenVolumeOrStopsWithSoundOff) {
    Heard heard;
    SoundCues cues(std::make_unique<MemoryPlayer>(heard), [] { return SenseSettings{}; });
    struct Case {
        SenseSettings settings;
        std::vector<std::pair<int, float>> played;
        int stops;
    };
    const int R = int(GameSound::Right);
    const Case cases[] = {
        {{true, 1, false, 2}, {{R, volume_gain(1)}}, 0},
        {{true, 3, false, 2}, {{R, volume_gain(1)}, {R, volume_gain(3)}}, 0},
        {{false, 3, false, 2}, {{R, volume_gain(1)}, {R, volume_gain(3)}}, 1},
    };
    for (const Case& c : cases) {
        cues.preview(c.settings);
        EXPECT_EQ(heard.played, c.played) << sense_settings_text(c.settings);
        EXPECT_EQ(heard.stops, c.stops);
    }
}

}  // namespace
}  // namespace kelmiro
