// Who plays, on real folders: choosing a player or the guest, renaming and removing
// whoever plays, the sentences a refused change shows, and the files and download names
// that follow whoever plays. The game's side is a recorder of where the rows were sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files.hpp"
#include "household/player_session.hpp"
#include "sessions/session_name.hpp"
#include "sessions/shared_session_logger.hpp"
#include "temp_dir.hpp"

namespace kelmiro::players {
namespace {

namespace fs = std::filesystem;

const std::string KEY = session_name::GAME_KEY;

class Session : public ::testing::Test {
protected:
    fs::path guest_dir() const { return dir.path() / "session_logs"; }
    fs::path guest_file() const { return guest_dir() / "norvik_39_kelmiro_sessions.csv"; }
    fs::path file_of(int id) const { return guest_dir() / "players" / std::to_string(id) / "norvik_39_kelmiro_sessions.csv"; }

    // A session over the list `list` (none when empty); the game takes every move of its rows
    // while `game_moves` holds.
    PlayerSession& start(const std::string& list) {
        if (!list.empty()) write_bytes(list_file(guest_dir()), list);
        session.emplace(guest_dir(), KEY, [this](const fs::path& folder) {
            asked.push_back(folder);
            return game_moves;
        });
        session->load();
        return *session;
    }
    std::string current_name() const { return session->current() ? session->current()->name : "(the guest)"; }

    TempDir dir;
    std::optional<PlayerSession> session;
    std::vector<fs::path> asked;  // every folder the rows were to go to, in order
    bool game_moves = true;
};

TEST_F(Session, TheGuestPlaysUntilSomeoneIsChosen) {
    PlayerSession& s = start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(s.session_dir(), guest_dir());
    EXPECT_EQ(s.current_label(), "손님");
    EXPECT_TRUE(asked.empty());

    const auto chosen = s.choose(2);
    ASSERT_TRUE(chosen.ok) << chosen.problem;
    EXPECT_EQ(s.current(), (Player{2, "Lee"}));
    EXPECT_EQ(s.session_dir(), guest_dir() / "players" / "2");
    EXPECT_EQ(s.current_label(), "Lee 님");

    ASSERT_TRUE(s.choose(1).ok);
    ASSERT_TRUE(s.choose(0).ok);
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(s.session_dir(), guest_dir());
    EXPECT_EQ(asked, (std::vector<fs::path>{guest_dir() / "players" / "2", guest_dir() / "players" / "1", guest_dir()}));
}

TEST_F(Session, AChoiceTheGameCannotFollowChangesNothing) {
    PlayerSession& s = start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    ASSERT_TRUE(s.choose(1).ok);
    // While a session runs the game keeps its rows where they go.
    game_moves = false;
    const auto refused = s.choose(2);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.problem, "");
    EXPECT_EQ(current_name(), "김영희");
    EXPECT_EQ(s.session_dir(), guest_dir() / "players" / "1");
    // Nobody off the list is chosen, and the game is not even asked.
    game_moves = true;
    asked.clear();
    const auto unknown = s.choose(7);
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.problem, "이 사용자는 목록에 없습니다.");
    EXPECT_EQ(current_name(), "김영희");
    EXPECT_TRUE(asked.empty());
}

TEST_F(Session, RenamingWhoeverPlaysRenamesTheirFileToo) {
    PlayerSession& s = start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    ASSERT_TRUE(s.choose(1).ok);
    asked.clear();
    ASSERT_TRUE(s.rename(1, "  김   영자 ").ok);
    EXPECT_EQ(s.current(), (Player{1, "김 영자"}));
    EXPECT_EQ(s.current_label(), "김 영자 님");
    EXPECT_EQ(s.download_name(), "norvik_39_kelmiro_sessions_김 영자.csv");
    // The same folder: the rows stay where they were.
    EXPECT_EQ(s.session_file(), file_of(1));
    EXPECT_TRUE(asked.empty());
    // Someone else's new name leaves whoever plays as they are.
    ASSERT_TRUE(s.rename(2, "Lee Min").ok);
    EXPECT_EQ(s.current(), (Player{1, "김 영자"}));
    EXPECT_EQ(read_bytes(list_file(guest_dir())), "id,name\r\n1,김 영자\r\n2,Lee Min\r\n");
}

TEST_F(Session, RemovingWhoeverPlaysLeavesTheGuestPlaying) {
    PlayerSession& s = start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    write_bytes(file_of(1), "game,status\r\nkept rows\r\n");
    ASSERT_TRUE(s.choose(1).ok);
    // Another player taken off the list: whoever plays goes on.
    ASSERT_TRUE(s.remove(2).ok);
    EXPECT_EQ(current_name(), "김영희");
    asked.clear();
    ASSERT_TRUE(s.remove(1).ok);
    EXPECT_EQ(s.current(), std::nullopt);
    EXPECT_EQ(asked, (std::vector<fs::path>{guest_dir()}));
    EXPECT_EQ(s.session_file(), guest_file());
    EXPECT_EQ(s.download_name(), "norvik_39_kelmiro_sessions.csv");
    EXPECT_EQ(read_bytes(list_file(guest_dir())), "id,name\r\n");
    EXPECT_EQ(read_bytes(file_of(1)), "game,status\r\nkept rows\r\n");
}

TEST_F(Session, ARefusedChangeShowsItsSentenceAndChangesNothing) {
    PlayerSession& s = start("id,name\r\n1,김영희\r\n2,Lee\r\n");
    ASSERT_TRUE(s.choose(1).ok);
    const std::string list_before = read_bytes(list_file(guest_dir()));
    struct Case {
        const char* what;
        std::function<PlayerSession::Change()> change;
        std::string sentence;
    };
    const std::vector<Case> cases{
        {"an empty new name", [&] { return s.add(""); }, "이름을 입력해 주세요."},
        {"a name taken", [&] { return s.add("lee"); }, "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요."},
        {"whoever plays renamed badly", [&] { return s.rename(1, "a/b"); }, "이름에 / 기호는 쓸 수 없습니다."},
        {"renamed to another's name", [&] { return s.rename(1, "LEE"); },
         "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요."},
        {"renaming someone not listed", [&] { return s.rename(9, "박철수"); }, "이 사용자는 목록에 없습니다."},
        {"removing someone not listed", [&] { return s.remove(9); }, "이 사용자는 목록에 없습니다."},
    };
    for (const Case& c : cases) {
        const PlayerSession::Change change = c.change();
        EXPECT_FALSE(change.ok) << c.what;
        EXPECT_EQ(change.problem, c.sentence) << c.what;
        EXPECT_EQ(s.current(), (Player{1, "김영희"})) << c.what;
    }
    EXPECT_EQ(read_bytes(list_file(guest_dir())), list_before);
}

// The players' folder cannot be made where a file stands in its way: every change that
// writes is refused with the one sentence for a list that was not saved.
TEST_F(Session, AListThatCannotBeSavedSaysSo) {
    write_bytes(guest_dir() / "players", "not a folder");
    PlayerSession& s = start("");
    EXPECT_TRUE(s.list().empty());
    const auto added = s.add("김영희");
    EXPECT_FALSE(added.ok);
    EXPECT_EQ(added.problem, "사용자 목록을 저장하지 못했습니다. 잠시 뒤에 다시 해 주세요.");
    EXPECT_EQ(s.remove(1).problem, "사용자 목록을 저장하지 못했습니다. 잠시 뒤에 다시 해 주세요.");
    EXPECT_EQ(s.current(), std::nullopt);
}

TEST_F(Session, EveryFileUnderTheNameItsDownloadIsSavedWith) {
    PlayerSession& s = start("id,name\r\n3,김영희\r\n1,Lee Min\r\n");
    EXPECT_EQ(s.files(), (std::vector<SessionFile>{
                             {"norvik_39_kelmiro_sessions_김영희.csv", file_of(3)},
                             {"norvik_39_kelmiro_sessions_Lee Min.csv", file_of(1)},
                             {"norvik_39_kelmiro_sessions.csv", guest_file()},
                         }));
    EXPECT_EQ(s.zip_name(), "norvik_39_kelmiro_sessions_all_players.zip");
    // Whoever plays downloads their own file among those.
    const std::pair<int, SessionFile> cases[] = {
        {0, {"norvik_39_kelmiro_sessions.csv", guest_file()}},
        {3, {"norvik_39_kelmiro_sessions_김영희.csv", file_of(3)}},
        {1, {"norvik_39_kelmiro_sessions_Lee Min.csv", file_of(1)}},
    };
    for (const auto& [id, file] : cases) {
        ASSERT_TRUE(s.choose(id).ok) << id;
        EXPECT_EQ(s.download_name(), file.download_name) << id;
        EXPECT_EQ(s.session_file(), file.path) << id;
        EXPECT_EQ(s.session_file().parent_path(), s.session_dir()) << id;
    }
}

// The answers file that each download names is the one the game's logger writes while
// that player plays, beside their session file.
TEST_F(Session, EachAnswersFileIsWhereTheLoggerWritesIt) {
    PlayerSession& s = start("id,name\r\n3,김영희\r\n1,Lee Min\r\n");
    const std::vector<SessionFile> expected = {
        {"norvik_39_kelmiro_answers_김영희.csv", file_of(3).parent_path() / "norvik_39_kelmiro_answers.csv"},
        {"norvik_39_kelmiro_answers_Lee Min.csv", file_of(1).parent_path() / "norvik_39_kelmiro_answers.csv"},
        {"norvik_39_kelmiro_answers.csv", guest_dir() / "norvik_39_kelmiro_answers.csv"},
    };
    EXPECT_EQ(s.answers_files(), expected);
    for (const auto& [id, file] : {std::pair{3, expected[0]}, std::pair{1, expected[1]}, std::pair{0, expected[2]}}) {
        ASSERT_TRUE(s.choose(id).ok) << id;
        EXPECT_EQ(s.answers_file(), file) << id;
        SessionLogger logger(KEY, s.session_dir());
        logger.start();
        answer_rows::Row row;
        row.level = 1;
        row.question = 1;
        row.input = std::string(answer_rows::MOUSE);
        logger.record_answer(row);
        logger.finish("completed");
        EXPECT_EQ(logger.answers_file_path(), file.path) << id;
        EXPECT_TRUE(fs::exists(file.path)) << id;
        EXPECT_EQ(logger.file_path().parent_path(), file.path.parent_path()) << id;
    }
}

}  // namespace
}  // namespace kelmiro::players
