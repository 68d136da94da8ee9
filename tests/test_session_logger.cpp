// The session log: the file's bytes, read back by a real CSV parser; the calling order;
// and real faults (a read-only folder, a file where the folder should be, a full disk,
// a row torn by a crash) that must neither lose a row nor stop the game.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "captured_stream.hpp"
#include "files.hpp"
#include "game.hpp"
#include "python.hpp"
#include "session_logger_support.hpp"
#include "sessions/shared_session_logger.hpp"
#include "temp_dir.hpp"
#include "needs.hpp"

namespace kelmiro {
namespace {

using namespace testing_support;
using Rows = std::vector<std::vector<std::string>>;

const std::string KEY = Game::SESSION_NAME;
const std::string HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score\r\n";
// Tests pick fields by position in this list: 1 is the status, 2 and 3 the times, 4 the duration,
// 5 the language, 7 and 8 the correct and wrong actions, 11 the score.
const std::vector<std::string> HEADER_FIELDS{"game",          "status",         "started_at",      "ended_at",
                                             "duration_seconds", "language",   "levels_cleared",  "correct_actions",
                                             "wrong_actions", "hints_used",     "restarts",        "score"};

// Gives each test a temporary folder and a clock that stands still until the test moves it, so
// times and durations can be compared exactly.
class SessionLog : public ::testing::Test {
protected:
    // Runs before each test, so the zone that one test sets for itself does not carry over to the
    // next in this fixture.
    void SetUp() override { use_test_time_zone(); }

    // The lambda reads `now` afresh on each call, which is how a test sets a session's length. It
    // holds `this`, so the logger must not outlive the fixture.
    SessionLogger logger_in(const fs::path& folder) {
        return SessionLogger(KEY, folder, [this] { return now; });
    }
    fs::path file_in(const fs::path& folder) const { return folder / (KEY + "_sessions.csv"); }

    // One session from start to finish with the given counters, `seconds` long.
    void play(SessionLogger& logger, const std::string& status, int correct, int wrong, int seconds = 60) {
        // The clock moves between start and finish and is never set back here, so sessions played
        // in a row follow one another in time. The score is set to the number of correct actions,
        // so fields 7 and 11 of the row agree.
        logger.start("ko");
        for (int i = 0; i < correct; ++i) logger.increment("correct_actions");
        for (int i = 0; i < wrong; ++i) logger.increment("wrong_actions");
        logger.set_metric("score", correct);
        now += std::chrono::seconds(seconds);
        logger.finish(status);
    }

    TempDir dir;
    SessionLogger::TimePoint now = local_time(2025, 3, 1, 14, 5, 9);
};

TEST_F(SessionLog, ExampleRowByteForByteWithTheHeaderOnlyOnANewFile) {
    const fs::path folder = dir.path() / "family" / "session_logs";
    SessionLogger logger = logger_in(folder);
    logger.start();
    EXPECT_TRUE(fs::is_directory(folder)) << "start makes the folder with its parents";
    // The header and the first row go in together at the first finish, so a session that is only
    // started leaves a folder and no file.
    EXPECT_FALSE(fs::exists(file_in(folder))) << "the file waits for the first finish";
    // Counts 87 by single steps and 13 in one call, so both forms of `increment` are used.
    for (int i = 0; i < 87; ++i) logger.increment("correct_actions");
    logger.increment("wrong_actions", 13);
    logger.set_metric("score", 87);
    // From 14:05:09 to 14:31:47 is 26 minutes and 38 seconds, 26 * 60 + 38 = 1598, the duration in
    // the row below.
    now = local_time(2025, 3, 1, 14, 31, 47);
    logger.finish("completed");

    const std::string example = KEY + ",completed,2025-03-01T14:05:09,2025-03-01T14:31:47,1598,ko,0,87,13,0,0,87\r\n";
    EXPECT_EQ(read_bytes(file_in(folder)), HEADER + example);

    now = local_time(2025, 3, 2, 9, 0, 0);
    play(logger, "stopped", 3, 2, 75);
    const std::string second = KEY + ",stopped,2025-03-02T09:00:00,2025-03-02T09:01:15,75,ko,0,3,2,0,0,3\r\n";
    // The old bytes must still lead the file unchanged, followed by the second row without another
    // header.
    EXPECT_EQ(read_bytes(file_in(folder)), HEADER + example + second);

    // The bytes above show what was written; this shows that an ordinary CSV reader takes it apart
    // into the same fields.
    const Rows rows = read_csv_rows(file_in(folder));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], HEADER_FIELDS);
    EXPECT_EQ(rows[1], (std::vector<std::string>{KEY, "completed", "2025-03-01T14:05:09", "2025-03-01T14:31:47", "1598",
                                                 "ko", "0", "87", "13", "0", "0", "87"}));
    EXPECT_EQ(rows[2][1], "stopped");
    EXPECT_EQ(rows[2][4], "75");
}

// A crash between making the file and writing to it leaves it empty; it still gets its header.
TEST_F(SessionLog, AnExistingEmptyFileGetsTheHeader) {
    write_bytes(file_in(dir.path()), "");
    SessionLogger logger = logger_in(dir.path());
    play(logger, "stopped", 1, 0);
    EXPECT_EQ(read_bytes(file_in(dir.path())),
              HEADER + KEY + ",stopped,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,1,0,0,0,1\r\n");
}

TEST_F(SessionLog, FinishWithoutAnOpenSessionMakesNothing) {
    const fs::path folder = dir.path() / "session_logs";
    SessionLogger logger = logger_in(folder);
    // Nothing is open, so this must return before it makes the folder, let alone the file.
    logger.finish("stopped");
    EXPECT_FALSE(fs::exists(folder));

    play(logger, "completed", 2, 1);
    const std::string once = read_bytes(file_in(folder));
    // The session was closed by the first finish and no row is waiting, so neither this call nor
    // the flush may touch the file.
    logger.finish("stopped");
    logger.flush_pending();
    EXPECT_EQ(read_bytes(file_in(folder)), once) << "a second finish adds no row";
    EXPECT_EQ(read_csv_rows(file_in(folder)).size(), 2u);
}

TEST_F(SessionLog, RecordingOutsideASessionIsLost) {
    SessionLogger logger = logger_in(dir.path());
    // Before a start the maps stay empty, so these values are dropped and can't leak into the
    // session that follows: its row below holds zeros.
    logger.increment("correct_actions", 5);
    logger.set_metric("score", 9);
    logger.set_metadata("language", "en");
    EXPECT_TRUE(logger.metrics.empty());
    EXPECT_TRUE(logger.metadata.empty());

    logger.start();
    now += std::chrono::seconds(1);
    logger.finish("stopped");
    // A finished session takes no more counts either. The finish also clears the start time and
    // both maps, as the checks below show.
    logger.increment("correct_actions");
    EXPECT_FALSE(logger.active);
    EXPECT_FALSE(logger.started_at.has_value());
    EXPECT_TRUE(logger.metrics.empty());
    EXPECT_TRUE(logger.metadata.empty());

    const Rows rows = read_csv_rows(file_in(dir.path()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{KEY, "stopped", "2025-03-01T14:05:09", "2025-03-01T14:05:10", "1",
                                                 "ko", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(SessionLog, StartOpensSixCountersAndTheLanguage) {
    SessionLogger logger = logger_in(dir.path());
    logger.start("ko");
    EXPECT_TRUE(logger.active);
    EXPECT_EQ(logger.started_at, now);
    // These six are the last six columns of the file. They exist from the start, so a counter that
    // is never touched is written as 0.
    EXPECT_EQ(logger.metrics, (std::map<std::string, long long>{{"levels_cleared", 0}, {"correct_actions", 0},
                                                                {"wrong_actions", 0},  {"hints_used", 0},
                                                                {"restarts", 0},       {"score", 0}}));
    EXPECT_EQ(logger.metadata, (std::map<std::string, std::string>{{"language", "ko"}}));
}

TEST_F(SessionLog, TimesDropTheFractionAndTheDurationIsCutTowardZero) {
    // The duration comes from the full times and is cut afterwards, not taken from the printed
    // seconds. In the first case 10.1 - 9.9 = 0.2 gives 0 although the printed times are a second
    // apart, and in the second 59.999 gives 59. With the clock set back, -1.5 gives -1.
    const struct {
        const char* name;
        SessionLogger::TimePoint start, end;
        const char* started, *ended, *duration;
    } cases[] = {
        {"fraction_crossing_a_second", local_time(2025, 3, 1, 14, 5, 9, 900), local_time(2025, 3, 1, 14, 5, 10, 100),
         "2025-03-01T14:05:09", "2025-03-01T14:05:10", "0"},
        {"nearly_a_minute", local_time(2025, 3, 1, 14, 5, 9, 987), local_time(2025, 3, 1, 14, 6, 9, 986),
         "2025-03-01T14:05:09", "2025-03-01T14:06:09", "59"},
        {"over_midnight_and_new_year", local_time(2024, 12, 31, 23, 59, 30), local_time(2025, 1, 1, 0, 1, 0, 500),
         "2024-12-31T23:59:30", "2025-01-01T00:01:00", "90"},
        // A clock set back during play: the negative duration is cut toward zero, not down.
        {"clock_set_back", local_time(2025, 3, 1, 14, 5, 9, 0), local_time(2025, 3, 1, 14, 5, 7, 500),
         "2025-03-01T14:05:09", "2025-03-01T14:05:07", "-1"},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps its row at index 1, right after the header.
        TempDir folder;
        SessionLogger logger = logger_in(folder.path());
        now = c.start;
        logger.start();
        now = c.end;
        logger.finish("stopped");
        const Rows rows = read_csv_rows(file_in(folder.path()));
        ASSERT_EQ(rows.size(), 2u) << c.name;
        EXPECT_EQ(rows[1][2], c.started) << c.name;
        EXPECT_EQ(rows[1][3], c.ended) << c.name;
        EXPECT_EQ(rows[1][4], c.duration) << c.name;
    }
}

TEST_F(SessionLog, TimesAreTheMachinesLocalTime) {
    // The same instant in another zone: 05:05:09 UTC is 14:05:09 nine hours east.
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // `now` is an instant fixed before the zone changed, so the moment is the same and just its
    // printed form moves by nine hours.
    SessionLogger logger = logger_in(dir.path());
    play(logger, "stopped", 0, 0, 1);
    EXPECT_EQ(read_csv_rows(file_in(dir.path()))[1][2], "2025-03-01T05:05:09");
}

TEST_F(SessionLog, ASecondStartDiscardsTheOpenSession) {
    SessionLogger logger = logger_in(dir.path());
    logger.start();
    logger.increment("correct_actions", 4);
    now += std::chrono::seconds(30);
    // Drops the four correct actions and the first 30 seconds without writing a row. The row below
    // therefore starts at 14:05:39, lasts 10 seconds and has 0 correct actions.
    logger.start();
    EXPECT_FALSE(fs::exists(file_in(dir.path())));
    logger.increment("wrong_actions");
    now += std::chrono::seconds(10);
    logger.finish("stopped");
    const Rows rows = read_csv_rows(file_in(dir.path()));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (std::vector<std::string>{KEY, "stopped", "2025-03-01T14:05:39", "2025-03-01T14:05:49", "10",
                                                 "ko", "0", "0", "1", "0", "0", "0"}));
}

TEST_F(SessionLog, QuotesOnlyWhereAFieldNeedsIt) {
    // Commas, double quotes, CR and LF call for quotes, and a quote inside is doubled. Semicolons,
    // single quotes and tabs do not, and an empty field is written as nothing at all.
    const struct {
        std::string game_key, status, expected_start_of_row;
    } cases[] = {
        {"plain", "stopped", "plain,stopped,"},
        {"a,b", "completed", "\"a,b\",completed,"},
        {"kelmiro", "say \"hi\"", "kelmiro,\"say \"\"hi\"\"\","},
        {"kelmiro", "two\nlines", "kelmiro,\"two\nlines\","},
        {"kelmiro", "cr\rlf\r\n", "kelmiro,\"cr\rlf\r\n\","},
        {"kelmiro", "semi;colon 'single' tab\t", "kelmiro,semi;colon 'single' tab\t,"},
        {"kelmiro", "", "kelmiro,,"},
    };
    for (const auto& c : cases) {
        TempDir folder;
        SessionLogger logger(c.game_key, folder.path(), [this] { return now; });
        logger.start();
        now += std::chrono::seconds(2);
        logger.finish(c.status);
        const std::string bytes = read_bytes(logger.file_path());
        // This has to stop the test when it fails, because the `substr` calls below would throw on
        // a text shorter than the header.
        ASSERT_EQ(bytes.substr(0, HEADER.size()), HEADER);
        EXPECT_EQ(bytes.substr(HEADER.size(), c.expected_start_of_row.size()), c.expected_start_of_row)
            << c.status;
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");

        const Rows rows = read_csv_rows(logger.file_path());
        ASSERT_EQ(rows.size(), 2u) << c.status;
        // A comma left without quotes would split its field and give 13 fields instead of 12.
        ASSERT_EQ(rows[1].size(), 12u) << c.status;
        EXPECT_EQ(rows[1][0], c.game_key);
        EXPECT_EQ(rows[1][1], c.status);
    }
}

TEST_F(SessionLog, OwnKeysStayInMemoryAndNumbersAreBare) {
    SessionLogger logger = logger_in(dir.path());
    logger.start();
    // `increment` also takes a name it has not seen and counts it from 0. Such a name can be read
    // back from the map but has no column, so it does not reach the file.
    logger.increment("pairs_found", 3);
    // This text would need quoting if it were written, so a plain row below also shows that it
    // stayed out.
    logger.set_metadata("player", "김, \"할머니\"");
    logger.set_metric("restarts", -5);
    logger.increment("levels_cleared", 20);
    logger.increment("hints_used", 0);
    EXPECT_EQ(logger.metrics.at("pairs_found"), 3);
    now += std::chrono::seconds(5);
    logger.finish("completed");
    // Counters are written as they stand, even a negative one: -5 is the restarts column, and the
    // 0 after it is the score.
    EXPECT_EQ(read_bytes(file_in(dir.path())),
              HEADER + KEY + ",completed,2025-03-01T14:05:09,2025-03-01T14:05:14,5,ko,20,0,0,0,-5,0\r\n");
}

TEST_F(SessionLog, MissingCountersAndLanguageTakeTheirDefaults) {
    SessionLogger logger = logger_in(dir.path());
    logger.start("ko");
    // Empties the public maps in the middle of a session. Writing the row must then fill in 0 for
    // each missing counter and `ko` for the language, while the score counts up from nothing to 7.
    logger.metrics.clear();
    logger.metadata.clear();
    logger.increment("score", 7);
    now += std::chrono::seconds(1);
    logger.finish("stopped");
    EXPECT_EQ(read_csv_rows(file_in(dir.path()))[1],
              (std::vector<std::string>{KEY, "stopped", "2025-03-01T14:05:09", "2025-03-01T14:05:10", "1", "ko", "0",
                                        "0", "0", "0", "0", "7"}));

    // The same logger can be used again after a finish. Its language holds a comma, so it has to
    // be quoted to come back as one field.
    logger.start("x,y");
    logger.finish("stopped");
    EXPECT_EQ(read_csv_rows(file_in(dir.path()))[2][5], "x,y");
}

TEST(SessionLogFolder, DefaultIsTheFamilySharedFolderAndPathsAreMadeAbsolute) {
    // The logger is built here and not started, so checking the shared folder's path writes no
    // session into it.
    const SessionLogger logger(KEY);
    EXPECT_EQ(logger.log_dir, fs::path(KELMIRO_COMMON_DIR) / "session_logs");
    EXPECT_EQ(logger.log_dir, fs::path(KELMIRO_SOURCE_DIR) / "common" / "session_logs");
    EXPECT_TRUE(logger.log_dir.is_absolute());
    EXPECT_EQ(logger.file_path(), logger.log_dir / (KEY + "_sessions.csv"));
    EXPECT_EQ(default_session_dir(), logger.log_dir);
    EXPECT_FALSE(logger.active);

    // A relative folder is joined to the working directory when the logger is built, so `log_dir`
    // already holds the absolute path.
    const SessionLogger relative(KEY, fs::path("some") / "logs");
    EXPECT_EQ(relative.log_dir, fs::current_path() / "some" / "logs");
}

TEST(SessionLogClock, DefaultsToTheSystemClock) {
    TempDir dir;
    SessionLogger logger(KEY, dir.path());
    // The start time can't be known exactly with a real clock, so it is held between a reading
    // before and one after.
    const auto before = std::chrono::system_clock::now();
    logger.start();
    const auto after = std::chrono::system_clock::now();
    ASSERT_TRUE(logger.started_at.has_value());
    EXPECT_LE(before, *logger.started_at);
    EXPECT_LE(*logger.started_at, after);
}

// ----- Faults: nothing stops the game, nothing reaches standard output, no row is lost.

TEST_F(SessionLog, ReadOnlyFolderLosesNothingOnceItIsWritableAgain) {
    // The parent is what gets locked, so making `session_logs` inside it fails and there is no
    // folder to open a file in.
    const fs::path parent = dir.path() / "locked";
    fs::create_directory(parent);
    const fs::path folder = parent / "session_logs";
    SessionLogger logger = logger_in(folder);
    std::string err, out;
    {
        // Makes the permission bits count for root as well; without it the tests run as root would
        // write straight through mode 0555.
        PermissionsHonoured honoured;
        ::chmod(parent.c_str(), 0555);
        CapturedStream captured_out(1), captured_err(2);
        play(logger, "stopped", 1, 0);
        play(logger, "completed", 2, 0);
        err = captured_err.text();
        out = captured_out.text();
        ::chmod(parent.c_str(), 0755);
    }
    EXPECT_EQ(out, "");
    // Two sessions: a line at each start and at each finish, each naming the file and the error.
    const fs::path file = file_in(folder);
    // A failed start warns but has nothing to keep. A failed finish keeps its row, and the number
    // grows from 1 to 2 because the second finish could not write the first row either.
    const std::string failed = "session log: cannot create the folder of " + file.string() + ": Permission denied";
    EXPECT_EQ(err, failed + "; the game goes on\n" + failed + "; 1 row kept to write later\n" + failed +
                       "; the game goes on\n" + failed + "; 2 rows kept to write later\n");
    EXPECT_FALSE(logger.active) << "the failed finish still closes the session";
    EXPECT_FALSE(fs::exists(file));

    // With the folder writable again, this finish writes the two waiting rows before its own, so
    // the file gets a header and three rows.
    play(logger, "stopped", 3, 0);
    const Rows rows = read_csv_rows(file);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], HEADER_FIELDS);
    EXPECT_EQ(rows[1][7], "1") << "the rows come in the order of their sessions";
    EXPECT_EQ(rows[2][7], "2");
    EXPECT_EQ(rows[3][7], "3");

    const std::string bytes = read_bytes(file);
    // Rows that were written must have left the waiting list, or this flush would add them a
    // second time.
    logger.flush_pending();
    EXPECT_EQ(read_bytes(file), bytes) << "nothing is written twice";
}

TEST_F(SessionLog, RowsWaitingForTheirFolderStayTheirsWhenTheFolderChanges) {
    // The first player's folder cannot be made; the second player's can.
    const fs::path parent = dir.path() / "locked";
    fs::create_directory(parent);
    const fs::path first = parent / "players" / "1";
    const fs::path second = dir.path() / "players" / "2";
    SessionLogger logger = logger_in(first);
    {
        PermissionsHonoured honoured;
        ::chmod(parent.c_str(), 0555);
        CapturedStream captured_err(2);
        play(logger, "stopped", 1, 0);
        // From here on sessions belong to the second folder. The row that is already waiting keeps
        // the file it was made for.
        logger.set_folder(second);
        play(logger, "completed", 2, 0);
        // The second session's row has been written. The one left is the first player's, whose
        // folder is still locked.
        EXPECT_EQ(logger.pending_rows(), 1u);
        ::chmod(parent.c_str(), 0755);
    }
    const Rows second_rows = read_csv_rows(file_in(second));
    ASSERT_EQ(second_rows.size(), 2u);
    EXPECT_EQ(second_rows[1][7], "2");
    EXPECT_FALSE(fs::exists(file_in(first)));

    logger.flush_pending();
    EXPECT_EQ(logger.pending_rows(), 0u);
    const Rows first_rows = read_csv_rows(file_in(first));
    ASSERT_EQ(first_rows.size(), 2u);
    EXPECT_EQ(first_rows[1][7], "1") << "the waiting row goes to the folder it was made for";
    EXPECT_EQ(read_csv_rows(file_in(second)).size(), 2u) << "and to no other";
    // Writing the first player's row must not switch the logger back: new sessions still go to the
    // second folder.
    EXPECT_EQ(logger.file_path(), fs::absolute(file_in(second)));
}

TEST_F(SessionLog, ReadOnlyFileIsLeftAloneAndWrittenLater) {
    const fs::path file = file_in(dir.path());
    // The header is there already, so the two rows counted at the end also show that the later
    // write did not add another.
    write_bytes(file, HEADER);
    SessionLogger logger = logger_in(dir.path());
    {
        PermissionsHonoured honoured;
        ::chmod(file.c_str(), 0444);
        CapturedStream captured_err(2);
        play(logger, "stopped", 1, 0);
        // The folder exists this time, so the failure comes at opening the file, and the message
        // says so.
        EXPECT_NE(captured_err.text().find("cannot open " + file.string() + ": Permission denied"), std::string::npos);
    }
    EXPECT_EQ(read_bytes(file), HEADER);
    ::chmod(file.c_str(), 0644);
    logger.flush_pending();
    const Rows rows = read_csv_rows(file);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][7], "1");
}

TEST_F(SessionLog, AFileWhereTheFolderShouldBe) {
    const fs::path blocker = dir.path() / "session_logs";
    write_bytes(blocker, "not a folder");
    // The path runs through a plain file, so no permission change would help: the system answers
    // "Not a directory" both when the folder is made and when the file is opened.
    const fs::path folder = blocker / "inner";
    SessionLogger logger = logger_in(folder);
    std::string err;
    {
        CapturedStream captured_out(1), captured_err(2);
        play(logger, "stopped", 4, 1);
        err = captured_err.text();
        EXPECT_EQ(captured_out.text(), "");
    }
    EXPECT_NE(err.find("cannot create the folder of " + file_in(folder).string() + ": Not a directory"),
              std::string::npos)
        << err;
    // At the finish the row is kept, and the message speaks of opening the file and no longer of
    // making the folder.
    EXPECT_NE(err.find("cannot open " + file_in(folder).string() + ": Not a directory; 1 row kept"),
              std::string::npos)
        << err;
    EXPECT_EQ(read_bytes(blocker), "not a folder");

    // The game's clean-up tries once more; by then the obstacle is gone, and the folder is made.
    fs::remove(blocker);
    // No start comes in between, so the flush itself has to make the missing folder before it
    // writes.
    logger.flush_pending();
    const Rows rows = read_csv_rows(file_in(folder));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][7], "4");
    EXPECT_EQ(rows[1][8], "1");
}

TEST_F(SessionLog, DeviceWithNoSpaceLeft) {
    const fs::path file = file_in(dir.path());
    // On Linux /dev/full can be opened like any file, but each write to it fails for lack of
    // space. That tests the write alone, apart from opening. The folder exists, so start is silent
    // and the whole output is one line.
    fs::create_symlink("/dev/full", file);
    SessionLogger logger = logger_in(dir.path());
    {
        CapturedStream captured_out(1), captured_err(2);
        play(logger, "completed", 5, 0);
        EXPECT_EQ(captured_out.text(), "");
        EXPECT_EQ(captured_err.text(),
                  "session log: cannot write " + file.string() + ": No space left on device; 1 row kept to write later\n");
    }
    // Removes the link and not the device. The next write then makes a real file, which is empty
    // and so needs the header.
    fs::remove(file);
    logger.flush_pending();
    const Rows rows = read_csv_rows(file);
    ASSERT_EQ(rows.size(), 2u) << "a file made afterwards still gets its header";
    EXPECT_EQ(rows[1][1], "completed");
}

TEST_F(SessionLog, FullDiskCutsAShortWriteBackAndLosesNoRow) {
    const fs::path mount_point = dir.path() / "small";
    fs::create_directory(mount_point);
    SmallTmpfs small(mount_point, 64 * 1024);
    KELMIRO_NEED(small.mounted(), "a small tmpfs of the test's own", SmallTmpfs::needs);

    // A file that ends 40 bytes before the end of a page: the next row fits only in part.
    const fs::path folder = mount_point / "session_logs";
    fs::create_directory(folder);
    const fs::path file = file_in(folder);
    const std::string head = KEY + ",\"";
    const std::string tail = "\",2025-02-01T10:00:00,2025-02-01T10:01:00,60,ko,0,1,0,0,0,1\r\n";
    // Sizes one long quoted field so that the file is 4096 - 40 = 4056 bytes long, whatever the
    // lengths of the header and the key.
    const std::size_t padding = 4096 - 40 - HEADER.size() - head.size() - tail.size();
    const std::string existing = HEADER + head + std::string(padding, 'p') + tail;
    ASSERT_EQ(existing.size(), 4096u - 40);
    write_bytes(file, existing);
    // This comes after the file is written. With no free page left, the 40 bytes at the end of the
    // file's own page are all the room there is.
    fill_file_system(mount_point);

    SessionLogger logger = logger_in(folder);
    {
        CapturedStream captured_out(1), captured_err(2);
        play(logger, "stopped", 6, 0);
        play(logger, "completed", 7, 0);
        EXPECT_EQ(captured_out.text(), "");
        const std::string err = captured_err.text();
        // The row is longer than 40 bytes, so the write succeeds in part and returns no error. The
        // logger has to compare the count with the row's length to notice.
        EXPECT_NE(err.find("session log: cannot write " + file.string() + ": only 40 of "), std::string::npos) << err;
        EXPECT_NE(err.find("; 2 rows kept to write later\n"), std::string::npos) << err;
    }
    // Without cutting the file back, the 40 bytes would stand as a torn row, and writing the row
    // again later would put it behind them.
    EXPECT_EQ(read_bytes(file), existing) << "the part of the row that fitted is taken back";

    fs::remove(mount_point / "filler");
    logger.flush_pending();
    const Rows rows = read_csv_rows(file);
    // The header, the long row that was there before, and the two rows that waited.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(read_bytes(file).substr(0, existing.size()), existing);
    EXPECT_EQ(rows[1][1].size(), std::string(padding, 'p').size());
    EXPECT_EQ(rows[2][7], "6");
    EXPECT_EQ(rows[3][7], "7");
}

TEST_F(SessionLog, FullDiskOnANewFileKeepsTheHeaderForLater) {
    const fs::path mount_point = dir.path() / "small";
    fs::create_directory(mount_point);
    SmallTmpfs small(mount_point, 64 * 1024);
    KELMIRO_NEED(small.mounted(), "a small tmpfs of the test's own", SmallTmpfs::needs);
    const fs::path folder = mount_point / "session_logs";
    fs::create_directory(folder);
    // The disk is full before the log file exists. The empty file can still be made, but not one
    // byte of header or row fits in it.
    fill_file_system(mount_point);

    SessionLogger logger = logger_in(folder);
    {
        CapturedStream captured_err(2);
        play(logger, "stopped", 1, 1);
        EXPECT_NE(captured_err.text().find("No space left on device"), std::string::npos);
    }
    EXPECT_EQ(read_bytes(file_in(folder)), "") << "the file made for the row stays, empty, and nothing is unlinked";

    fs::remove(mount_point / "filler");
    // Whether a header is needed is decided when writing, from the file being empty. So it goes in
    // now, ahead of the waiting row and the new one.
    play(logger, "completed", 2, 0);
    const Rows rows = read_csv_rows(file_in(folder));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], HEADER_FIELDS);
    EXPECT_EQ(rows[1][7], "1");
    EXPECT_EQ(rows[2][7], "2");
}

// ----- The repair before each append: only what this logger tore is cut; every other
// byte that was in the file stays where it was.

const std::string COMPLETE =
    KEY + ",completed,2025-02-01T10:00:00,2025-02-01T10:30:00,1800,ko,0,90,10,0,0,90\r\n";
// This is the row that the session in `check_repair` gives: 60 seconds, 2 correct, 3 wrong, score
// 2. The two must be changed together.
const std::string NEW_ROW = KEY + ",stopped,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,2,3,0,0,2\r\n";

// The expected file is `kept`, then `between`, then NEW_ROW. `between` is empty, a line end that
// closes a foreign last line, or a header when nothing was kept. `name` and `said` are bare
// pointers, so the strings behind them must outlive the case.
struct RepairCase {
    const char* name;
    std::string before;  // the file as found
    std::string kept;    // what of it must still lead the file afterwards
    std::string between; // what goes between the kept bytes and the new row
    const char* said;    // a piece of the one line on standard error, or "" for none
};

// Appends one row to a file holding `c.before`; the file must then be exactly
// kept + between + the new row, read by Python's csv module, with one line on stderr at most.
// A write-only file (mode 0200) cannot be looked at: permissions then hold for root too.
enum class Access { read_write, write_only };

void check_repair(const RepairCase& c, bool read_with_python = true, Access access = Access::read_write) {
    SCOPED_TRACE(c.name);
    use_test_time_zone();
    TempDir folder;
    const fs::path file = folder.path() / (KEY + "_sessions.csv");
    write_bytes(file, c.before);
    SessionLogger::TimePoint now = local_time(2025, 3, 1, 14, 5, 9);
    // Captures the local clock by reference, so the step of 60 seconds further down reaches the
    // logger and becomes the row's duration.
    SessionLogger logger(KEY, folder.path(), [&now] { return now; });
    std::string err;
    {
        PermissionsHonoured honoured;
        // Mode 0200 allows appending but no reading, so the logger can't look at the end of the
        // file.
        if (access == Access::write_only) ::chmod(file.c_str(), 0200);
        CapturedStream captured(2);
        logger.start();
        logger.increment("correct_actions", 2);
        logger.increment("wrong_actions", 3);
        logger.set_metric("score", 2);
        now += std::chrono::seconds(60);
        logger.finish("stopped");
        err = captured.text();
        ::chmod(file.c_str(), 0644);
    }
    // Guards the table itself: if `kept` were no prefix of `before`, the comparison below would
    // expect bytes that the file never held.
    ASSERT_EQ(c.before.substr(0, c.kept.size()), c.kept) << "the case keeps a prefix of the file";
    EXPECT_EQ(read_bytes(file), c.kept + c.between + NEW_ROW);
    EXPECT_EQ(logger.pending_rows(), 0u);
    if (*c.said == '\0') {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    if (!read_with_python) return;
    const Rows rows = read_csv_rows(file);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), (std::vector<std::string>{KEY, "stopped", "2025-03-01T14:05:09", "2025-03-01T14:06:09", "60",
                                                     "ko", "0", "2", "3", "0", "0", "2"}));
}

TEST(SessionLogRepair, CutsOnlyAPieceOfItsOwnRowOrHeader) {
    const std::string crlf = "\r\n";
    // This row has line ends inside its quotes. It is complete all the same, and a torn piece
    // after it must not take any of it along.
    const std::string quoted = KEY + ",\"a\r\nb\nc\",2025-02-02T10:00:00,2025-02-02T10:00:01,1,ko,0,0,0,0,0,0\r\n";
    // Header and 200 rows end in CR alone, more than 14,000 bytes without a single LF. A logger
    // that looked for LF would find no line end at all and take the whole file for one last line.
    std::string cr_only = HEADER.substr(0, HEADER.size() - 2) + "\r";
    for (int i = 0; i < 200; ++i) cr_only += COMPLETE.substr(0, COMPLETE.size() - 2) + "\r";
    // At 1000 bytes this is longer than a row can be here, so such a tail is taken as foreign and
    // closed with a line end, even if it finishes like one of our own rows.
    std::string long_line(1000, 'x');
    // What counts is the piece after the last line end. If it could begin one of this game's rows
    // it is cut: header, row and KEY + ",comp" leave header and row. Any other piece stays and
    // gets a CR LF, so the new row starts on its own line. A piece of the header is cut when it is
    // all the file holds, but not after rows. A file that ends in CR or LF is left as it is.
    const RepairCase cases[] = {
        {"own row torn in a bare field", HEADER + COMPLETE + KEY + ",comp", HEADER + COMPLETE, "",
         "cut a torn row"},
        {"own row torn in a time", HEADER + COMPLETE + KEY + ",stopped,2025-03-0", HEADER + COMPLETE, "",
         "cut a torn row"},
        {"complete quoted rows before a torn one", HEADER + quoted + COMPLETE + "nor", HEADER + quoted + COMPLETE, "",
         "cut a torn row"},
        {"the header torn before anything else", HEADER.substr(0, 17), "", HEADER, "cut a torn row"},
        {"nothing torn", HEADER + COMPLETE + quoted, HEADER + COMPLETE + quoted, "", ""},
        {"line ends of CR alone", cr_only, cr_only, "", ""},
        {"line ends of LF alone", "game,status\nk,stopped\n", "game,status\nk,stopped\n", "", ""},
        {"own row torn after a file of CR line ends", cr_only + KEY + ",st", cr_only, "", "cut a torn row"},
        {"own row torn between CR and LF", HEADER + COMPLETE.substr(0, COMPLETE.size() - 1),
         HEADER + COMPLETE.substr(0, COMPLETE.size() - 1), "", ""},
        {"a bare field with a stray quote, then rows", HEADER + "added by hand,5\" note,x\r\n" + COMPLETE,
         HEADER + "added by hand,5\" note,x\r\n" + COMPLETE, "", ""},
        {"a stray quote, then an own torn row", HEADER + "by hand,5\" note\r\n" + COMPLETE + "norvik_39",
         HEADER + "by hand,5\" note\r\n" + COMPLETE, "", "cut a torn row"},
        {"a foreign last row without a line end", HEADER + COMPLETE + "added by hand,3",
         HEADER + COMPLETE + "added by hand,3", crlf, "not this game's"},
        {"a foreign file without any line end", "one line of notes", "one line of notes", crlf, "not this game's"},
        // A write cut inside its last number reads as a whole row; it is one of ours all the same.
        {"an own row without its line end", HEADER + COMPLETE.substr(0, COMPLETE.size() - 2), HEADER, "",
         "cut a torn row"},
        {"a piece of the header after rows", HEADER + COMPLETE + "game,sta", HEADER + COMPLETE + "game,sta", crlf,
         "not this game's"},
        {"a last line longer than any row", HEADER + long_line, HEADER + long_line, crlf, "longer than any row"},
        {"an own-looking piece at the end of a long line", HEADER + long_line + "norvik",
         HEADER + long_line + "norvik", crlf, "longer than any row"},
    };
    for (const RepairCase& c : cases) check_repair(c);
}

// A crash can stop the one write of a row after any byte; whatever it left, nothing of
// the rows before is lost and the next row reads back whole.
TEST(SessionLogRepair, OwnRowTornAfterEveryByte) {
    for (const bool new_file : {true, false}) {
        const std::string before = new_file ? "" : HEADER + COMPLETE;
        // A new file gets header and row in the same write, so the crash may also fall inside the
        // header. The loop stops one byte short of the full text, as that would be no tear.
        const std::string written = (new_file ? HEADER : "") + COMPLETE;
        for (std::size_t length = 1; length < written.size(); ++length) {
            const std::string piece = written.substr(0, length);
            const std::string name = (new_file ? "new file, " : "existing file, ") + std::to_string(length) + " bytes";
            // Splits the piece at its last line end; what follows is what the logger is expected
            // to cut. In a new file cut after 17 bytes there is no line end, so the whole of
            // "game,status,start" goes.
            const std::size_t last_end = piece.find_last_of("\r\n");
            const std::string after_end = last_end == std::string::npos ? piece : piece.substr(last_end + 1);
            RepairCase c{name.c_str(), before + piece, before + piece, "", ""};
            // A piece that ends a line already is appended after as it is; any other is cut.
            if (piece.back() != '\r' && piece.back() != '\n') {
                c.kept = before + piece.substr(0, piece.size() - after_end.size());
                // True when nothing is left after the cut. The file is then empty, and the new row
                // needs the header in front of it.
                if ((before + piece).size() == after_end.size()) c.between = HEADER;
                c.said = "cut a torn row";
            }
            // Python's reader on a sample: starting it costs more than the rest.
            check_repair(c, length % 16 == 0 || piece.back() == '\r');
            // One broken length tends to break its neighbours too, so the first failure ends the
            // test instead of filling the output.
            if (::testing::Test::HasFailure()) return;
        }
    }
}

TEST(SessionLogRepair, AWriteOnlyFileIsAppendedToWithoutRepair) {
    // The tail can't be read here, so the torn piece stays and no message is given. Whether the
    // file is empty can be told without reading it, so the header is still written in the last
    // case.
    const RepairCase cases[] = {
        {"rows", HEADER + COMPLETE, HEADER + COMPLETE, "", ""},
        {"a torn tail that cannot be seen", HEADER + COMPLETE + "norvik_39", HEADER + COMPLETE + "norvik_39", "", ""},
        {"empty", "", "", HEADER, ""},
    };
    // The unseen torn tail runs into the new row, so that file is no longer one for the CSV reader.
    for (const RepairCase& c : cases)
        check_repair(c, c.before.empty() || c.before.back() == '\n', Access::write_only);
}

// Two copies of the game at once: every row once and whole, one header, and what the
// file held before unchanged.
TEST(SessionLogRepair, TwoProcessesAppendingAtOnce) {
    constexpr int ROWS = 1000;
    const struct {
        const char* name;
        std::optional<std::string> before;
    } cases[] = {{"no file", std::nullopt}, {"an empty file", ""}, {"rows and a torn one", HEADER + COMPLETE + KEY.substr(0, 8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const fs::path file = folder.path() / (KEY + "_sessions.csv");
        if (c.before) write_bytes(file, *c.before);
        // The pipe is a starting gate: both children wait in `read` until the last write end is
        // closed. Each child must close its own copy first, or it would wait for itself for ever.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2];
        for (int copy = 0; copy < 2; ++copy) {
            children[copy] = ::fork();
            ASSERT_GE(children[copy], 0);
            if (children[copy] == 0) {
                ::close(go[1]);
                char start;
                // A result of 0 means the end of the pipe. Any other answer leaves with code 2,
                // which the parent counts as a failure.
                if (::read(go[0], &start, 1) != 0) _exit(2);  // both begin when the pipe closes
                SessionLogger logger(KEY, folder.path());
                for (int i = 0; i < ROWS; ++i) {
                    logger.start();
                    // Marks each row with its writer in the wrong-actions column and its number in
                    // the correct-actions column, so the parent can sort out the mixed rows.
                    logger.set_metric("wrong_actions", copy);
                    logger.set_metric("correct_actions", i);
                    logger.finish("stopped");
                }
                // `_exit` ends the child without running destructors, so its copy of TempDir does
                // not delete the folder that the parent and the other child still use.
                _exit(logger.pending_rows() == 0 ? 0 : 1);
            }
        }
        ::close(go[0]);
        ::close(go[1]);
        for (const pid_t child : children) {
            int status = 0;
            ::waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }

        // In the third case the eight torn bytes must be gone, while the header and the complete
        // row before them stay.
        const std::string kept = c.before && !c.before->empty() ? HEADER + COMPLETE : "";
        EXPECT_EQ(read_bytes(file).substr(0, kept.size()), kept);
        const Rows rows = read_csv_rows(file);
        // One header and 2 * 1000 rows, plus the row that was there before in the third case: 2001
        // or 2002.
        ASSERT_EQ(rows.size(), 1u + 2 * ROWS + (kept.empty() ? 0 : 1));
        EXPECT_EQ(rows[0], HEADER_FIELDS);
        int next[2] = {0, 0};
        for (std::size_t r = kept.empty() ? 1 : 2; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), 12u) << "row " << r;
            const int copy = std::stoi(rows[r][8]);
            ASSERT_TRUE(copy == 0 || copy == 1) << "row " << r;
            // Each copy's rows in the order it wrote them, none missing, none twice.
            ASSERT_EQ(rows[r][7], std::to_string(next[copy])) << "row " << r;
            ++next[copy];
        }
        EXPECT_EQ(next[0], ROWS);
        EXPECT_EQ(next[1], ROWS);
    }
}

// No home folder: nothing lands in the working directory, and the row waits.
TEST(SessionLogRepair, NoFolderWritesNothingAndKeepsTheRow) {
    TempDir cwd;
    const fs::path previous = fs::current_path();
    // Works inside an empty folder for the time being, so a file written to a relative path would
    // show up there.
    fs::current_path(cwd.path());
    // An empty path must stay empty. Made absolute like other paths, it would become the working
    // directory.
    SessionLogger logger(KEY, fs::path());
    std::string err;
    {
        CapturedStream captured(2);
        logger.start();
        logger.finish("stopped");
        logger.flush_pending();
        err = captured.text();
    }
    // Goes back before the checks, so a failure can't leave later tests in a folder that is about
    // to be removed.
    fs::current_path(previous);
    EXPECT_TRUE(logger.log_dir.empty());
    // The retry in `flush_pending` failed as well, and the row must neither be dropped nor be
    // counted twice.
    EXPECT_EQ(logger.pending_rows(), 1u);
    EXPECT_TRUE(fs::is_empty(cwd.path()));
    EXPECT_NE(err.find("no folder for"), std::string::npos) << err;
    EXPECT_NE(err.find("1 row kept to write later"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << "start, finish and the retry each say so once";
}

}  // namespace
}  // namespace kelmiro
