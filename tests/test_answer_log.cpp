// The answers file beside the session file: its bytes read back by Python's csv module,
// the join to the session by session_started_at, the session file's bytes unchanged, a
// torn last answer row repaired, a row that cannot be written kept for the next; and the
// timing of answers on the real engine with a steady clock the test sets.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "records/answer_log.hpp"
#include "captured_stream.hpp"
#include "files.hpp"
#include "game.hpp"
#include "game_driver.hpp"
#include "python.hpp"
#include "session_logger_support.hpp"
#include "sessions/shared_session_logger.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const std::string KEY = Game::SESSION_NAME;
const std::string HEADER =
    "session_started_at,level,question,items,total_price,paid,correct_change,chosen_change,correct,answer_ms,"
    "input,reading\r\n";
const std::string SESSION_HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score\r\n";

answer_rows::Row answer(long long question, long long chosen, long long ms, const char* input) {
    answer_rows::Row row;
    row.level = 8;
    row.question = question;
    row.items = 2;
    row.total_price = 4300;
    row.paid = 5000;
    row.correct_change = 700;
    row.chosen_change = chosen;
    row.correct = chosen == 700;
    row.answer_ms = ms;
    row.input = input;
    row.reading = question % 2;
    return row;
}

class AnswersFile : public ::testing::Test {
protected:
    void SetUp() override { use_test_time_zone(); }
    SessionLogger logger() { return SessionLogger(KEY, dir.path(), [this] { return now; }); }
    fs::path answers() const { return dir.path() / (KEY + "_answers.csv"); }
    fs::path sessions() const { return dir.path() / (KEY + "_sessions.csv"); }

    TempDir dir;
    SessionLogger::TimePoint now = local_time(2025, 3, 1, 14, 5, 9);
};

TEST_F(AnswersFile, OneRowPerAnswerJoinedToItsSessionWhoseRowStaysAsItWas) {
    SessionLogger log = logger();
    log.record_answer(answer(1, 700, 5, "keyboard"));
    log.flush_pending();
    EXPECT_FALSE(fs::exists(answers())) << "no session, no answer";
    log.start();
    log.record_answer(answer(1, 700, 6210, "keyboard"));
    EXPECT_FALSE(fs::exists(answers())) << "the row waits for the next write";
    log.flush_pending();
    EXPECT_EQ(read_bytes(answers()), HEADER + "2025-03-01T14:05:09,8,1,2,4300,5000,700,700,1,6210,keyboard,1\r\n")
        << "written by the next write, before the session ends";
    log.increment("correct_actions");
    now += std::chrono::seconds(40);
    log.record_answer(answer(2, 1700, 12004, "touch"));
    log.increment("wrong_actions");
    now += std::chrono::seconds(20);
    log.finish("stopped");
    EXPECT_EQ(read_bytes(sessions()),
              SESSION_HEADER + KEY + ",stopped,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,1,1,0,0,0\r\n");

    now = local_time(2025, 3, 2, 9, 0, 0);
    log.start();
    log.record_answer(answer(1, 600, 3001, "mouse"));
    log.increment("wrong_actions");
    log.finish("stopped");
    EXPECT_EQ(read_bytes(answers()), HEADER + "2025-03-01T14:05:09,8,1,2,4300,5000,700,700,1,6210,keyboard,1\r\n" +
                                         "2025-03-01T14:05:09,8,2,2,4300,5000,700,1700,0,12004,touch,0\r\n" +
                                         "2025-03-02T09:00:00,8,1,2,4300,5000,700,600,0,3001,mouse,1\r\n");

    // Joined by session_started_at, each session's answers count its right and wrong ones.
    const CsvRows session_rows = read_session_rows(sessions());
    const CsvRows answer_rows = read_csv_rows(answers());
    ASSERT_EQ(session_rows.size(), 2u);
    for (const auto& session : session_rows) {
        int right = 0, wrong = 0;
        for (std::size_t r = 1; r < answer_rows.size(); ++r)
            if (answer_rows[r][0] == session[2]) (answer_rows[r][8] == "1" ? right : wrong)++;
        EXPECT_EQ(std::to_string(right), session[7]) << session[2];
        EXPECT_EQ(std::to_string(wrong), session[8]) << session[2];
    }
}

// A crash can stop the one write of an answer row after any byte: the piece is cut, the
// rows before stay, and the next row reads back whole.
TEST_F(AnswersFile, ATornLastRowIsCutAfterEveryByte) {
    const std::string before = HEADER + "2025-02-01T10:00:00,20,5,3,9800,10000,200,200,1,4321,touch,0\r\n";
    const std::string next = "2025-03-01T14:05:09,8,1,2,4300,5000,700,700,1,6210,keyboard,1\r\n";
    const std::string torn = "2025-02-01T10:00:00,20,5,3,9800,10000,200,1200,0,99999,mouse,1\r\n";
    for (std::size_t length = 1; length + 2 < torn.size(); ++length) {
        SCOPED_TRACE(std::to_string(length) + " bytes");
        write_bytes(answers(), before + torn.substr(0, length));
        SessionLogger log = logger();
        std::string err;
        {
            CapturedStream captured(2);
            log.start();
            log.record_answer(answer(1, 700, 6210, "keyboard"));
            log.flush_pending();
            err = captured.text();
        }
        ASSERT_EQ(read_bytes(answers()), before + next);
        EXPECT_NE(err.find("cut a torn row"), std::string::npos) << err;
        if (length % 20 == 0) {
            EXPECT_EQ(read_csv_rows(answers()).size(), 3u);
        }
    }
    // Not ours: it stays, and the row starts on a line of its own.
    write_bytes(answers(), before + "a note by hand");
    SessionLogger log = logger();
    {
        CapturedStream captured(2);
        log.start();
        log.record_answer(answer(1, 700, 6210, "keyboard"));
        log.flush_pending();
    }
    EXPECT_EQ(read_bytes(answers()), before + "a note by hand\r\n" + next);
}

TEST_F(AnswersFile, ARowThatCannotBeWrittenWaitsForTheNextAndTheGameGoesOn) {
    fs::create_directories(answers());  // a folder where the file should be
    SessionLogger log = logger();
    std::string err;
    {
        CapturedStream captured(2);
        log.start();
        log.record_answer(answer(1, 700, 1000, "mouse"));
        log.flush_pending();
        err = captured.text();
    }
    EXPECT_EQ(log.pending_rows(), 1u);
    EXPECT_NE(err.find("1 row kept to write later"), std::string::npos) << err;
    fs::remove(answers());
    log.record_answer(answer(2, 600, 2000, "touch"));
    log.finish("completed");
    EXPECT_EQ(log.pending_rows(), 0u);
    const CsvRows rows = read_csv_rows(answers());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][2], "1");
    EXPECT_EQ(rows[1][9], "1000");
    EXPECT_EQ(rows[2][2], "2");
    EXPECT_EQ(rows[2][10], "touch");
    EXPECT_EQ(read_session_rows(sessions()).size(), 1u);
}

// ---- Timing on the engine, with a steady clock the test moves ------------------------

class AnswerTiming : public ::testing::Test {
protected:
    void SetUp() override {
        t.game->attach(std::make_unique<AnswerLog>([this] { return reading; }, [this] { return now; }));
    }
    void frame(const std::vector<media::Event>& events = {}, std::chrono::milliseconds later = {}) {
        t.game->handle_events(events);
        t.game->update();
        t.game->draw();
        now += later;
    }
    CsvRows rows() const { return read_csv_rows(t.game->session_logger->answers_file_path()); }

    TestGame t;
    bool reading = false;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

TEST_F(AnswerTiming, FromTheFirstFrameShowingTheOptionsToTheInput) {
    frame({media::Event::key_down(media::Key::Space)}, std::chrono::milliseconds(17));
    // Frames of the same question move nothing: the time runs from the first.
    for (int i = 0; i < 10; ++i) frame({}, std::chrono::milliseconds(100));
    frame({media::Event::key_down(media::Key::Return)});
    t.finish_feedback();
    reading = true;
    frame({}, std::chrono::milliseconds(2500));
    const media::Point at = t.game->option_rects[1].center();
    frame({media::Event::finger_down(static_cast<double>(at.x) / t.game->screen->width(),
                                     static_cast<double>(at.y) / t.game->screen->height())});
    t.finish_feedback();
    frame({}, std::chrono::milliseconds(40));
    // Pressed together with the start: no frame had shown the options.
    frame({media::Event::key_down(media::Key::Escape), media::Event::key_down(media::Key::Space),
           media::Event::mouse_down(at.x, at.y)});

    const CsvRows r = rows();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1][9], "1017");
    EXPECT_EQ(r[1][10], "keyboard");
    EXPECT_EQ(r[1][11], "0");
    EXPECT_EQ(r[2][9], "2500");
    EXPECT_EQ(r[2][10], "touch");
    EXPECT_EQ(r[2][11], "1");
    EXPECT_EQ(r[2][2], "2");
    EXPECT_EQ(r[3][9], "0");
    EXPECT_EQ(r[3][10], "mouse");
    EXPECT_EQ(r[3][2], "1") << "a new game's first question";
    EXPECT_NE(r[3][0], "") << "the new session's start";
}

// The feedback must not wait for the disk: while the frame that shows an answer's
// feedback is presented its row is not in the file yet, and right after it, it is.
TEST_F(AnswerTiming, TheRowReachesTheFileRightAfterTheFrameShowingItsFeedback) {
    struct Shown {
        bool feedback;
        std::string file;  // the answers file's bytes at that moment; none before the first row
    };
    std::vector<Shown> shown;
    const fs::path file = t.game->session_logger->answers_file_path();
    t.backend.window().on_present = [&] {
        shown.push_back({t.game->feedback_timer > 0, fs::exists(file) ? read_bytes(file) : ""});
    };

    frame({media::Event::key_down(media::Key::Space)}, std::chrono::milliseconds(120));
    frame({media::Event::key_down(media::Key::Return)});
    ASSERT_TRUE(shown.back().feedback);
    EXPECT_EQ(shown.back().file, "") << "the first row was on disk before its feedback was shown";
    CsvRows r = rows();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1][9], "120");
    const std::string first = read_bytes(file);

    t.finish_feedback();
    frame({}, std::chrono::milliseconds(40));
    const media::Point at = t.game->option_rects[1].center();
    frame({media::Event::mouse_down(at.x, at.y)});
    ASSERT_TRUE(shown.back().feedback);
    EXPECT_EQ(shown.back().file, first) << "the second row was on disk before its feedback was shown";
    r = rows();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1][9], "120") << "the rows keep their order";
    EXPECT_EQ(r[2][9], "40");
    EXPECT_EQ(r[2][10], "mouse");
}

// An answer with a quit or the end of the session behind it in the same batch of events,
// before any frame: the session's end writes the row with its own.
TEST_F(AnswerTiming, AnAnswerEndedAtOnceByAQuitOrEscapeIsStillWritten) {
    for (const media::Event& end : {media::Event::quit(), media::Event::key_down(media::Key::Escape)}) {
        SCOPED_TRACE(end.type == media::Event::Type::Quit ? "quit" : "escape");
        TestGame game;
        game.game->attach(std::make_unique<AnswerLog>([] { return false; }, [this] { return now; }));
        game.game->handle_events({media::Event::key_down(media::Key::Space)});
        game.game->update();
        game.game->draw();
        now += std::chrono::milliseconds(300);
        game.game->handle_events({media::Event::key_down(media::Key::Return), end});

        const CsvRows r = read_csv_rows(game.game->session_logger->answers_file_path());
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r[1][9], "300");
        EXPECT_EQ(r[1][10], "keyboard");
        EXPECT_EQ(game.game->session_logger->pending_rows(), 0u);
        const CsvRows sessions = game.rows();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_EQ(sessions[0][1], "stopped");
        EXPECT_EQ(r[1][0], sessions[0][2]) << "joined to its session";
    }
}

TEST(MoneyAmount, ReadsBackOnlyWhatMoneyWrote) {
    const struct {
        const char* text;
        std::optional<long long> amount;
    } cases[] = {{"5,200원", 5200}, {"0원", 0},        {"1,000,000원", 1000000}, {"-1,500원", -1500},
                 {"5200원", std::nullopt}, {"5,200", std::nullopt}, {"원", std::nullopt},  {"", std::nullopt},
                 {"05,200원", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(money_amount(c.text), c.amount) << c.text;
}

}  // namespace
}  // namespace kelmiro
