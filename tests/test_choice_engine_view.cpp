// The moments of play as an observer attached to a real game sees them, frame by frame,
// when the player answers, finishes levels, the game, or leaves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game_driver.hpp"
#include "choice_engine_view.hpp"

namespace kelmiro {
namespace {

// Attaches a recording extension to a real game and checks the moments it is handed. watch() gives
// the game a Recorder, which copies the moments of every PlayView it receives into a Seen, and the
// tests drive the game by keys and read that Seen through a reference. The Recorder has to be
// attached before the first key, or the opening moments would be missing from the lists compared
// here.
struct Seen {
    std::vector<Moment> moments;
    std::vector<int> questions;  // the level's question number at each QuestionShown
};

class Recorder : public Extension {
public:
    explicit Recorder(Seen& seen) : seen_(seen) {}
    void on_play(const PlayView& play) override {
        for (const Moment& m : play.moments) {
            seen_.moments.push_back(m);
            if (m.kind == MomentKind::QuestionShown) seen_.questions.push_back(play.level.question);
        }
    }

private:
    Seen& seen_;
};

// The Recorder and the test both hold a plain reference to the Seen, so it must not move or die
// early. The unique_ptr keeps its address fixed when the vector grows, and the static vector
// outlives each test's game.
Seen& watch(TestGame& play) {
    static std::vector<std::unique_ptr<Seen>> keep;
    keep.push_back(std::make_unique<Seen>());
    play.game->attach(std::make_unique<Recorder>(*keep.back()));
    return *keep.back();
}

int count(const Seen& seen, MomentKind kind) {
    int n = 0;
    for (const Moment& m : seen.moments) n += m.kind == kind;
    return n;
}

TEST(PlayMoments, ALevelIsFiveQuestionsFiveAnswersAndOneSummary) {
    TestGame play;
    Seen& seen = watch(play);
    play.key(media::Key::Space);
    ASSERT_EQ(seen.moments, (std::vector<Moment>{{MomentKind::QuestionShown}}));
    // A wrong answer first: the option after the right one.
    play.answer_by_keyboard((play.trial().correct_index + 1) % static_cast<int>(play.trial().options.size()));
    EXPECT_EQ(seen.moments.back(), (Moment{MomentKind::Answered, false}));
    play.finish_feedback();
    play.play_to_level_complete();
    // The wrong answer uses up its question like a right one: five shown, five answered, four of
    // them right.
    EXPECT_EQ(count(seen, MomentKind::QuestionShown), 5);
    EXPECT_EQ(seen.questions, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(count(seen, MomentKind::Answered), 5);
    int right = 0;
    for (const Moment& m : seen.moments) right += m.kind == MomentKind::Answered && m.correct;
    EXPECT_EQ(right, 4);
    EXPECT_EQ(seen.moments.back(), (Moment{MomentKind::LevelFinished}));
    EXPECT_EQ(count(seen, MomentKind::LeftPlay), 0);
}

TEST(PlayMoments, EachMomentIsToldOnceHoweverManyFramesItLasts) {
    TestGame play;
    Seen& seen = watch(play);
    play.key(media::Key::Space);
    // Thirty frames on the question and three after the answer: a moment repeated on each frame
    // would make the list longer than two.
    play.steps(30);
    play.answer_by_keyboard(play.trial().correct_index);
    play.steps(3);
    EXPECT_EQ(seen.moments, (std::vector<Moment>{{MomentKind::QuestionShown}, {MomentKind::Answered, true}}));
}

TEST(PlayMoments, LeavingDuringAQuestionOrItsFeedbackIsLeftPlay) {
    TestGame play;
    Seen& seen = watch(play);
    play.key(media::Key::Space);
    play.key(media::Key::Escape);
    EXPECT_EQ(seen.moments.back(), (Moment{MomentKind::LeftPlay}));
    play.key(media::Key::Space);
    play.answer_by_keyboard(play.trial().correct_index);
    // The last moment before this key is Answered, so the LeftPlay found at the end must be a
    // second one, not the one from the first round.
    play.key(media::Key::Escape);
    EXPECT_EQ(seen.moments.back(), (Moment{MomentKind::LeftPlay}));
    EXPECT_EQ(count(seen, MomentKind::LeftPlay), 2);
}

TEST(PlayMoments, AStudyTextHoldsTheQuestionBackUntilItIsPassed) {
    TestGame play(StudyOptions{1, "기억하세요"});
    Seen& seen = watch(play);
    play.key(media::Key::Space);  // the level's study screen
    play.key(media::Key::Space);  // the question's study text
    EXPECT_TRUE(seen.moments.empty());
    play.key(media::Key::Space);
    EXPECT_EQ(seen.moments, (std::vector<Moment>{{MomentKind::QuestionShown}}));
}

TEST(PlayMoments, TheWholeGameEndsInOneGameFinished) {
    TestGame play;
    Seen& seen = watch(play);
    play.play_to_game_complete();
    EXPECT_EQ(count(seen, MomentKind::GameFinished), 1);
    // One less than the 20 levels: the last level ends in GameFinished instead of LevelFinished.
    // The 100 questions are 20 levels of 5.
    EXPECT_EQ(count(seen, MomentKind::LevelFinished), 19);
    EXPECT_EQ(count(seen, MomentKind::QuestionShown), 100);
    EXPECT_EQ(seen.moments.back(), (Moment{MomentKind::GameFinished}));
}

}  // namespace
}  // namespace kelmiro
