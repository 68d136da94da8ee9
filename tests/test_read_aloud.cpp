// What is read aloud and when: the texts made from a question and its feedback, and the
// reader attached to a real game, driven by keys, with the requests that reach its
// speaker written down in order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game_driver.hpp"
#include "senses/read_aloud.hpp"
#include "senses/reading_script.hpp"

namespace kelmiro {
namespace {

using media::Key;

// The numbers hang together: 1,200 + 2,500 = 3,700, and 5,000 - 3,700 = 1,300, the second option.
// In the expected speech the double space between the items and the line break after them both
// become ", ". A leading one is not spoken, so 1,200 reads as 천이백 and 10,300 as 만 삼백, with the
// empty thousands place left out.
TEST(ReadingScript, AQuestionIsItsPromptThenItsOptionsWithPricesInWords) {
    const Trial trial({{"사과", 1'200}, {"우유", 2'500}}, 3'700, 5'000, 1'300,
                      {"2,300원", "1,300원", "800원", "10,300원"});
    const std::vector<std::string> expected = {
        "사과 천이백 원, 우유 이천오백 원, 모두 삼천칠백 원 입니다. 오천 원을 냈다면 거스름돈은?",
        "이천삼백 원",
        "천삼백 원",
        "팔백 원",
        "만 삼백 원",
    };
    EXPECT_EQ(question_reading(trial), expected);
    // The game's own texts stay as the screen shows them.
    EXPECT_EQ(trial.prompt, "사과 1,200원  우유 2,500원\n모두 3,700원 입니다. 5,000원을 냈다면 거스름돈은?");
    EXPECT_EQ(trial.options[3], "10,300원");
}

// Walks through the questions of every level, not just a chosen example, so an amount or wording
// the reading rules do not cover shows up here. The do/while checks the current question before
// asking for the next, which keeps the first question of each level in the test.
TEST(ReadingScript, EveryGeneratedQuestionReadsWithoutDigits) {
    LevelManager levels(LevelManager::Generator(11));
    for (int level = 0; level < levels.get_total_levels(); ++level) {
        levels.start_level(level);
        do {
            const Trial& trial = levels.get_current_trial();
            const std::vector<std::string> reading = question_reading(trial);
            // Asserted before the texts are searched: one entry for the prompt and one for each
            // option, so an option left out of the reading cannot go unnoticed.
            ASSERT_EQ(reading.size(), 1 + trial.options.size()) << trial.prompt;
            for (const std::string& text : reading) {
                // The line break is searched for along with the digits because the prompt has one
                // on the screen and the reading must replace it.
                EXPECT_EQ(text.find_first_of("0123456789\n"), std::string::npos) << text;
            }
        } while (levels.next_trial());
    }
}

TEST(ReadingScript, FeedbackIsTheSentenceShown) {
    EXPECT_EQ(feedback_reading("맞았습니다."), "맞았습니다.");
    EXPECT_EQ(feedback_reading("합계를 다시 더해 보세요."), "합계를 다시 더해 보세요.");
}

// Writes down what the reader asks of its voice: "say SPEED: text | text ..." or "stop".
class WrittenSpeaker : public speech::Speaker {
public:
    // The log is held by reference and belongs to the caller, so what was said can still be read
    // when the speaker itself is owned by the reader.
    explicit WrittenSpeaker(std::vector<std::string>& log) : log_(log) {}
    void say(std::vector<std::string> utterances, int speed) override {
        std::string line = "say " + std::to_string(speed) + ":";
        // The first text follows the colon after a space and later ones after a bar, giving "say
        // 2: a | b". question_line() builds its expected line in the same form, so the two must be
        // changed together.
        for (std::size_t i = 0; i < utterances.size(); ++i) line += (i ? " | " : " ") + utterances[i];
        log_.push_back(line);
    }
    void stop() override { log_.push_back("stop"); }

private:
    std::vector<std::string>& log_;
};

// A game with a reader attached and a log in place of a voice. The speaker factory keeps a pointer
// to this object, so a copied or moved ReadingGame would leave the reader writing to the old one.
struct ReadingGame {
    explicit ReadingGame(bool on, int speed = speech::SPEED_USUAL) {
        reader = std::make_shared<ReadAloud>([this] {
            // Counts calls of the factory, which lets the tests tell a voice that was opened but
            // kept silent from one that was never opened.
            ++speakers_opened;
            return std::make_unique<WrittenSpeaker>(log);
        });
        reader->set_reading(on, speed);
        t.game->attach(read_aloud_observer(reader));
    }
    // Built from the question the game is on at the moment of the call, so it must be called while
    // the question to be compared is still current.
    std::string question_line() const {
        std::string line = "say " + std::to_string(reader->reading_speed()) + ":";
        const std::vector<std::string> texts = question_reading(t.trial());
        for (std::size_t i = 0; i < texts.size(); ++i) line += (i ? " | " : " ") + texts[i];
        return line;
    }
    std::string feedback_line() const {
        return "say " + std::to_string(reader->reading_speed()) + ": " + feedback_reading(t.game->feedback_text);
    }

    TestGame t;
    std::vector<std::string> log;
    int speakers_opened = 0;
    std::shared_ptr<ReadAloud> reader;
};

TEST(ReadAloud, ReadsEachQuestionAndEachFeedbackInTurn) {
    ReadingGame g(true, speech::SPEED_QUICK);
    g.t.key(Key::Space);
    // Compares the whole log, so starting a level has to cause exactly one request, with no "stop"
    // before it.
    ASSERT_EQ(g.log, std::vector<std::string>{g.question_line()});
    // Kept as a copy because question_line() follows the game and will describe the second
    // question later on.
    const std::string first = g.log[0];
    EXPECT_NE(first.find("say 3: "), std::string::npos);

    // A wrong answer (option 0 is wrong unless it is the right one) and a right one.
    const int wrong = g.t.trial().correct_index == 0 ? 1 : 0;
    g.t.answer_by_keyboard(wrong);
    ASSERT_EQ(g.log.size(), 2u);
    EXPECT_EQ(g.log[1], "say 3: 합계를 다시 더해 보세요.");
    g.t.finish_feedback();
    ASSERT_EQ(g.log.size(), 3u);
    EXPECT_EQ(g.log[2], g.question_line());
    EXPECT_NE(g.log[2], first) << "the next question is read, not the first again";

    g.t.answer_by_keyboard(g.t.trial().correct_index);
    EXPECT_EQ(g.log.back(), "say 3: 맞았습니다.");
    // Four requests have been made by now, two questions and two feedbacks, and they shared one
    // speaker.
    EXPECT_EQ(g.speakers_opened, 1);
}

TEST(ReadAloud, LeavingALevelStopsAndTheSummaryLetsTheLastFeedbackFinish) {
    ReadingGame g(true);
    g.t.key(Key::Space);
    g.t.key(Key::Escape);
    EXPECT_EQ(g.log.back(), "stop");
    EXPECT_EQ(g.t.game->state, State::menu);

    // Cleared so that the "stop" from leaving the level cannot be mistaken for something the
    // second run caused.
    g.log.clear();
    g.t.play_to_level_complete();
    ASSERT_FALSE(g.log.empty());
    // The last entry has to be the feedback itself: a "stop" sent on reaching the summary would
    // come after it and cut the sentence short.
    EXPECT_EQ(g.log.back(), "say 2: 맞았습니다.");
    EXPECT_EQ(g.t.game->state, State::level_complete);
}

TEST(ReadAloud, NothingAtAllWhileReadingIsOff) {
    ReadingGame g(false);
    g.t.key(Key::Space);
    g.t.key(Key::R);
    g.t.answer_by_keyboard(g.t.trial().correct_index);
    g.t.finish_feedback();
    g.t.key(Key::Escape);
    // Covers "stop" too: leaving the level with Escape sends nothing when reading is off.
    EXPECT_TRUE(g.log.empty());
    // No voice is even opened: a player who never reads aloud never starts a speech service.
    EXPECT_EQ(g.speakers_opened, 0);
}

TEST(ReadAloud, TurningReadingOffStopsAndOnAgainReadsTheNextQuestion) {
    ReadingGame g(true, speech::SPEED_SLOW);
    g.t.key(Key::Space);
    g.reader->set_reading(false, speech::SPEED_SLOW);
    EXPECT_EQ(g.log.back(), "stop");
    g.t.answer_by_keyboard(g.t.trial().correct_index);
    g.t.finish_feedback();
    // The two entries are the first question and the "stop"; the answer, its feedback and the
    // following question added none.
    EXPECT_EQ(g.log.size(), 2u) << "nothing read while off";

    g.reader->set_reading(true, speech::SPEED_USUAL);
    g.t.answer_by_keyboard(g.t.trial().correct_index);
    g.t.finish_feedback();
    // Only the last entry is compared, since the feedback to this answer comes before the next
    // question. The speed is the new one given with set_reading, 2 in place of the slow one used
    // at the start.
    EXPECT_EQ(g.log.back(), g.question_line());
    EXPECT_NE(g.log.back().find("say 2: "), std::string::npos);
}

TEST(ReadAloud, KeyRReadsTheQuestionOnTheScreenAgainAndChangesNothingElse) {
    struct Case {
        const char* where;
        Scene scene;
        bool reads;
    };
    const Case cases[] = {
        {"question", Scene::Playing, true},
        {"feedback", Scene::Feedback, true},
        {"menu", Scene::Menu, false},
        {"level summary", Scene::LevelComplete, false},
        {"guide", Scene::License, false},
    };
    // Each case gets a game of its own, so neither the log nor the game state carries over from
    // the scene before.
    for (const Case& c : cases) {
        ReadingGame g(true);
        g.t.enter(c.scene);
        g.log.clear();
        const State state = g.t.game->state;
        const int focus = g.t.game->keyboard_focus_index;
        // The level information is asked for only outside the menu and the guide; those two get an
        // empty value, which is not compared later.
        const LevelInfo info = g.t.game->state == State::menu || g.t.game->state == State::license
                                   ? LevelInfo{}
                                   : g.t.game->level_manager->get_level_info();
        g.t.key(Key::R);
        if (c.reads) {
            // During feedback, too, R reads the question and not the feedback sentence.
            EXPECT_EQ(g.log, std::vector<std::string>{g.question_line()}) << c.where;
            EXPECT_EQ(g.t.game->level_manager->get_level_info(), info) << c.where;
        } else {
            EXPECT_TRUE(g.log.empty()) << c.where;
        }
        EXPECT_EQ(g.t.game->state, state) << c.where;
        EXPECT_EQ(g.t.game->keyboard_focus_index, focus) << c.where;
        // Held down, R reads once.
        g.log.clear();
        // The second argument marks the event as a key repeat. The log was emptied just before, so
        // an entry could only come from the repeat.
        g.t.step({media::Event::key_down(Key::R, true)});
        EXPECT_TRUE(g.log.empty()) << c.where;
    }
}

TEST(ReadAloud, ThePageIsToldWhenTheReadAgainButtonApplies) {
    ReadingGame g(false);
    std::vector<std::string> told;
    g.reader->set_controls_listener([&](bool on, bool question) {
        told.push_back(std::string(on ? "on" : "off") + (question ? " question" : " none"));
    });
    g.t.key(Key::Space);
    g.reader->set_reading(true, speech::SPEED_USUAL);
    g.t.play_to_level_complete();
    g.reader->set_reading(false, speech::SPEED_USUAL);
    // In order: reading off with no question yet, a question appears, reading is switched on, the
    // summary takes the question away, reading is switched off. The whole list is compared, so
    // moving through the level's questions and feedbacks must not report the same pair again.
    const std::vector<std::string> expected = {"off none", "off question", "on question", "on none", "off none"};
    EXPECT_EQ(told, expected);
}

}  // namespace
}  // namespace kelmiro
