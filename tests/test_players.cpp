// The players' list: every bad name, the list file as a person or a spreadsheet leaves
// it, and the store on real folders: nothing made without players, no player's rows
// touched by a damaged list, removals that keep the files, two processes adding at once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "captured_stream.hpp"
#include "files.hpp"
#include "household/player_list.hpp"
#include "household/player_store.hpp"
#include "python.hpp"
#include "sessions/session_name.hpp"
#include "temp_dir.hpp"

namespace kelmiro::players {
namespace {

namespace fs = std::filesystem;

// Spelled out here instead of taken from session_name::GAME_KEY, so that SessionFileNames can
// compare the two and notice if the game's key ever changes.
const std::string KEY = "norvik_39_kelmiro";

// Repeats whole pieces, so a letter of several bytes is never cut: repeated("가", 20) is 20 letters
// but 60 bytes of UTF-8, which tells a limit in letters from one in bytes.
std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

// ---- Names ---------------------------------------------------------------------------

TEST(PlayerNames, EveryBadNameGetsItsOwnSentence) {
    const std::vector<Player> list{{1, "Kim Lee"}, {2, "김영희"}};
    struct Case {
        std::string typed;
        std::string sentence;
    };
    // A hex escape takes in every hex digit after it, so a "b" written straight after \x01 would
    // become part of the escape. That is why those strings are split in two. "kim   LEE" collides
    // with "Kim Lee" because runs of blanks shrink to one and case is ignored. The 21 letters
    // between blanks are still too long once the blanks are trimmed.
    const std::vector<Case> cases{
        {"", "이름을 입력해 주세요."},
        {"    ", "이름이 빈칸뿐입니다. 글자를 입력해 주세요."},
        {repeated("가", 21), "이름은 20자까지 쓸 수 있습니다."},
        {"  " + repeated("a", 21) + " ", "이름은 20자까지 쓸 수 있습니다."},
        {"kim   LEE", "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요."},
        {" 김영희 ", "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요."},
        {"a\tb", "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요."},
        {std::string("a\x01") + "b", "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요."},
        {"a\nb", "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요."},
        {"a\xC2\x85" "b", "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요."},
        {"a\xE2\x80\x8B" "b", "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요."},
        {"a/b", "이름에 / 기호는 쓸 수 없습니다."},
        {"/", "이름에 / 기호는 쓸 수 없습니다."},
        {"a\\b", "이름에 \\ 기호는 쓸 수 없습니다."},
        {"..", "이름에 마침표 두 개(..)를 이어 쓸 수 없습니다."},
        {"kim..lee", "이름에 마침표 두 개(..)를 이어 쓸 수 없습니다."},
        {"CON", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"nul", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"Prn.txt", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"aux .log", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"com1", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"LPT9.csv", "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요."},
        {"\xF0\x9F\x98\x80", "이름에 그림 문자(이모지)는 쓸 수 없습니다."},
        {"김\xF0\x9F\x8C\xB8영희", "이름에 그림 문자(이모지)는 쓸 수 없습니다."},
        {"\xE2\x9D\xA4\xEF\xB8\x8F", "이름에 그림 문자(이모지)는 쓸 수 없습니다."},
        {"名前", "이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다."},
        {"a,b", "이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다."},
        {"\"Kim\"", "이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다."},
        {"Kim:1", "이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다."},
        {"\xB1\xE8", "이름에 읽을 수 없는 글자가 있습니다. 다시 입력해 주세요."},
    };
    for (const Case& c : cases) {
        const auto problem = name_problem(c.typed, list);
        // Stops the test here, since the next line reads the optional and must not do so when it
        // is empty.
        ASSERT_TRUE(problem.has_value()) << "accepted: " << c.typed;
        EXPECT_EQ(*problem, c.sentence) << c.typed;
    }
}

TEST(PlayerNames, GoodNamesAreTidiedAndAccepted) {
    const std::vector<Player> list{{1, "Kim Lee"}, {2, "김영희"}};
    // Pairs of what is typed and what is kept. The 20 b's arrive as 25 characters and pass, so the
    // length is judged after trimming, and 20 itself is still allowed. "COM10" and "Console" only
    // begin like reserved names, and single dots are fine where two in a row are not.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"박철수", "박철수"},
        {"  김   영희  ", "김 영희"},
        {"Anne-Marie", "Anne-Marie"},
        {"j.kim_2", "j.kim_2"},
        {repeated("가", 20), repeated("가", 20)},
        {"  " + repeated("b", 20) + "   ", repeated("b", 20)},
        {"René Ødegård", "René Ødegård"},
        {"ㅋㅋ 할머니", "ㅋㅋ 할머니"},
        {"COM10", "COM10"},
        {"Console", "Console"},
        {"a.b.c", "a.b.c"},
    };
    for (const auto& [typed, tidy] : cases) {
        EXPECT_EQ(name_problem(typed, list), std::nullopt) << typed;
        EXPECT_EQ(tidy_name(typed), tidy);
    }
    // A player keeps their own name, in another case, when renamed.
    EXPECT_EQ(name_problem("KIM lee", list, 1), std::nullopt);
    // The last argument is the id of the player being renamed, whose own row is left out of the
    // comparison. With id 2 the name still belongs to player 1, so it is refused.
    EXPECT_TRUE(name_problem("KIM lee", list, 2).has_value());
    // Letters with marks are told apart by case too.
    EXPECT_TRUE(name_problem("ÉLISE", {{1, "élise"}}).has_value());
    EXPECT_TRUE(name_problem("ŁUKASZ", {{1, "łukasz"}}).has_value());
}

// ---- The list file's text ------------------------------------------------------------

TEST(PlayerListText, WrittenWithCrLfAndQuotesThatPythonsCsvReadsBack) {
    TempDir dir;
    // The third name holds a comma and quotes, which name_problem would refuse. write_list does
    // not check names, it only has to quote them properly.
    const std::vector<Player> list{{1, "김영희"}, {2, "Anne-Marie"}, {7, "odd, \"quoted\" name"}};
    const std::string bytes = write_list(list);
    // Only the field that needs quotes gets them, and each quote inside it is doubled.
    EXPECT_EQ(bytes, "id,name\r\n1,김영희\r\n2,Anne-Marie\r\n7,\"odd, \"\"quoted\"\" name\"\r\n");
    write_bytes(dir.path() / "players.csv", bytes);
    const CsvRows rows = read_csv_rows(dir.path() / "players.csv");
    EXPECT_EQ(rows, (CsvRows{{"id", "name"}, {"1", "김영희"}, {"2", "Anne-Marie"}, {"7", "odd, \"quoted\" name"}}));
    // An empty list still has its header row, which is also what stays on disk after the last
    // player is removed.
    EXPECT_EQ(write_list({}), "id,name\r\n");
}

TEST(PlayerListText, FolderNamesAndPaths) {
    EXPECT_EQ(folder_id("1"), 1);
    EXPECT_EQ(folder_id("42"), 42);
    // Only the plain decimal form of a positive int counts. Were "01" accepted, the folders "01"
    // and "1" would both claim player 1. The last value is too large for a 32-bit int and must be
    // turned down, not wrapped.
    for (const std::string bad : {"", "0", "01", "-1", "1a", "abc", "99999999999"})
        EXPECT_EQ(folder_id(bad), std::nullopt) << bad;
    const fs::path base = fs::path("x") / "session_logs";
    EXPECT_EQ(list_file(base), base / "players" / "players.csv");
    EXPECT_EQ(player_session_file(base, 3, KEY), base / "players" / "3" / "norvik_39_kelmiro_sessions.csv");
    // The next id is one above the highest in either the list or the folders: the list reaches 2
    // and the folders 5, so 6. Looking at the list alone would give 3, and in time a new player
    // would reach folder 5 and somebody else's rows.
    EXPECT_EQ(next_id({{2, "a"}}, {5, 1}), 6);
    EXPECT_EQ(next_id({}, {}), 1);
}

// The session file's name, which the store looks for in a player's folder to order the
// players by their last game; the list, the settings and a half-written ".new" are not it.
TEST(PlayerListText, SessionFileNames) {
    EXPECT_EQ(session_name::file_name(KEY), "norvik_39_kelmiro_sessions.csv");
    EXPECT_EQ(session_name::stem(KEY) + "_all_players.zip", "norvik_39_kelmiro_sessions_all_players.zip");
    EXPECT_EQ(std::string(session_name::GAME_KEY), KEY);
    // What decides is the ending "_sessions.csv", in that exact case and with its underscore. Any
    // game's key may stand before it, even none.
    const std::pair<const char*, bool> cases[] = {
        {"norvik_39_kelmiro_sessions.csv", true}, {"other_game_sessions.csv", true}, {"_sessions.csv", true},
        {"sessions.csv", false}, {"norvik_39_kelmiro_sessions.csv.new", false}, {"norvik_39_kelmiro_sessions.CSV", false},
        {"norvik_39_kelmiro_sessions", false}, {"players.csv", false}, {"settings.txt", false}, {"", false}};
    for (const auto& [name, expected] : cases) EXPECT_EQ(session_name::is_file_name(name), expected) << name;
}

// ---- The store on real folders ---------------------------------------------------------

class Store : public ::testing::Test {
protected:
    // Only a path: the fixture does not make the folder, and
    // AddRenameRemoveWriteTheListAndKeepEveryFile relies on its absence.
    fs::path session_dir() const { return dir.path() / "session_logs"; }
    fs::path file_of(int id) const { return player_session_file(session_dir(), id, KEY); }
    // A session file whose bytes say whose it is, so that a mix-up shows.
    void give_rows(int id) {
        write_bytes(file_of(id), "game,status\r\n" + KEY + ",completed," + std::to_string(id) + "\r\n");
    }
    // Maps each player's id, read from the name of the folder around the file, to the file's
    // bytes. A guest's file straight in session_logs would make stoi throw, so use this only in
    // tests that give the guest none.
    std::map<int, std::string> every_session_file() const {
        std::map<int, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
            if (entry.path().filename() == KEY + "_sessions.csv")
                files[std::stoi(entry.path().parent_path().filename().string())] = read_bytes(entry.path());
        return files;
    }

    // GoogleTest builds a new fixture for each test, so every test starts in a folder of its own.
    TempDir dir;
};

TEST_F(Store, WithoutAListThereAreNoPlayersAndNothingIsMade) {
    fs::create_directories(session_dir());
    write_bytes(session_dir() / (KEY + "_sessions.csv"), "the guest's rows\r\n");
    PlayerStore store(session_dir());
    // Descriptor 2 is standard error. The capture has to begin before load(), whose silence is
    // checked below.
    CapturedStream err(2);
    const ListRead read = store.load();
    EXPECT_EQ(err.text(), "");
    EXPECT_TRUE(read.players.empty());
    EXPECT_TRUE(read.skipped.empty());
    EXPECT_TRUE(store.by_recent().empty());
    // Loading only reads: a household without players must not gain a players folder just because
    // the game was started.
    EXPECT_FALSE(fs::exists(players_dir(session_dir())));
    EXPECT_EQ(read_bytes(session_dir() / (KEY + "_sessions.csv")), "the guest's rows\r\n");
}

TEST_F(Store, AddRenameRemoveWriteTheListAndKeepEveryFile) {
    PlayerStore store(session_dir());
    store.load();
    // A refused first name makes no folder at all: the household still has no players.
    EXPECT_EQ(store.add("").problem, "이름을 입력해 주세요.");
    EXPECT_EQ(store.add("\xF0\x9F\x98\x80").problem, "이름에 그림 문자(이모지)는 쓸 수 없습니다.");
    EXPECT_FALSE(fs::exists(session_dir()));
    const auto kim = store.add("  김   영희 ");
    ASSERT_TRUE(kim.ok) << kim.problem;
    EXPECT_EQ(kim.id, 1);
    EXPECT_TRUE(fs::is_directory(player_dir(session_dir(), 1)));
    ASSERT_TRUE(store.add("Lee").ok);
    EXPECT_EQ(read_bytes(list_file(session_dir())), "id,name\r\n1,김 영희\r\n2,Lee\r\n");

    // A bad name changes nothing at all.
    const auto taken = store.add("lee");
    EXPECT_FALSE(taken.ok);
    EXPECT_EQ(taken.problem, "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요.");
    const auto renamed_badly = store.rename(1, "a/b");
    EXPECT_EQ(renamed_badly.problem, "이름에 / 기호는 쓸 수 없습니다.");
    EXPECT_EQ(read_bytes(list_file(session_dir())), "id,name\r\n1,김 영희\r\n2,Lee\r\n");
    // Folder 3 is the one the refused add would have used. Left behind, it could come back at a
    // later load as a player nobody added, as the "folder missing from the list" case below shows.
    EXPECT_FALSE(fs::exists(player_dir(session_dir(), 3)));

    ASSERT_TRUE(store.rename(2, "Lee Min").ok);
    give_rows(1);
    give_rows(2);
    // Taken after both players have rows and before the removal, so that the comparison below
    // covers the removed player's file too.
    const auto files_before = every_session_file();
    ASSERT_TRUE(store.remove(1).ok);
    EXPECT_EQ(read_bytes(list_file(session_dir())), "id,name\r\n2,Lee Min\r\n");
    EXPECT_EQ(every_session_file(), files_before);
    // Player 1 is no longer listed, so a second removal is refused.
    EXPECT_FALSE(store.remove(1).ok);

    // The removed player stays off the list in the next start, and their id is not reused.
    PlayerStore next(session_dir());
    // Folder 1 is still there with its rows, yet player 1 does not return. A folder that a damaged
    // list merely lost does bring its player back under a fallback name, so a change to load() or
    // remove() must keep these two cases apart.
    EXPECT_EQ(next.load().players, (std::vector<Player>{{2, "Lee Min"}}));
    const auto park = next.add("박철수");
    EXPECT_EQ(park.id, 3);
    EXPECT_EQ(next.list(), (std::vector<Player>{{2, "Lee Min"}, {3, "박철수"}}));
    // No temporary file is left beside the list.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(players_dir(session_dir())))
        names.insert(entry.path().filename().string());
    // The exact set matters: folder 1 outlives its player, and the lock file stays beside the
    // list.
    EXPECT_EQ(names, (std::set<std::string>{".lock", "players.csv", "1", "2", "3"}));
}

TEST_F(Store, MostRecentlyPlayedFirstThenListOrder) {
    write_bytes(list_file(session_dir()), "id,name\r\n1,A\r\n2,B\r\n3,C\r\n4,D\r\n");
    give_rows(2);
    give_rows(4);
    // last_write_time takes time points of the file system's own clock, which need not be the
    // system clock.
    const auto now = fs::file_time_type::clock::now();
    // The times are set by hand because files written moments apart could carry the same time.
    // Player 4 played an hour ago and player 2 two days ago. Players 1 and 3 have no session file,
    // so they follow in list order, which gives 4, 2, 1, 3.
    fs::last_write_time(file_of(2), now - std::chrono::hours(48));
    fs::last_write_time(file_of(4), now - std::chrono::hours(1));
    PlayerStore store(session_dir());
    store.load();
    std::vector<int> order;
    for (const Player& p : store.by_recent()) order.push_back(p.id);
    EXPECT_EQ(order, (std::vector<int>{4, 2, 1, 3}));
}

TEST_F(Store, ADamagedListNeverLosesAPlayerOrTheirRows) {
    struct Case {
        std::string what;
        std::string list;
        // The ids that get a session file on disk before the list is loaded, whether or not the
        // list names them.
        std::vector<int> folders;
        std::vector<Player> players;
        // Whether the load has something to report. It also decides whether a line goes to
        // standard error and whether the damaged list is kept as ".old".
        bool skips;
    };
    const std::string cp949_kim = "\xB1\xE8\xBF\xB5\xC8\xF1";  // 김영희 as the Korean code page saves it
    // Listed players keep the list's order and players known only by their folder come after, so
    // "id not a number" yields 2 and then 1. A readable id with a bad name keeps its player under
    // "사용자 N", even without a folder, as player 2 does in "name breaks the rules". If that
    // fallback is taken, a suffix is added: "사용자 2-2". When an id appears twice the first row
    // wins. A byte-order mark, other line ends, a missing header and blank rows are not damage, so
    // nothing is reported for them.
    const std::vector<Case> cases{
        {"torn last line", "id,name\r\n1,김영희\r\n2,\"박철", {1, 2}, {{1, "김영희"}, {2, "사용자 2"}}, true},
        {"missing id", "id,name\r\n1,Kim\r\n,Lee\r\n", {1}, {{1, "Kim"}}, true},
        {"two rows with one id", "id,name\r\n1,Kim\r\n1,Lee\r\n2,Park\r\n", {1, 2}, {{1, "Kim"}, {2, "Park"}}, true},
        {"id not a number", "id,name\r\nx,Kim\r\n2,Lee\r\n-3,Choi\r\n", {1, 2}, {{2, "Lee"}, {1, "사용자 1"}}, true},
        {"name breaks the rules", "id,name\r\n1,a/b\r\n2,CON\r\n3,Lee\r\n", {1, 3},
         {{1, "사용자 1"}, {2, "사용자 2"}, {3, "Lee"}}, true},
        {"name not UTF-8", "id,name\r\n1," + cp949_kim + "\r\n2,Lee\r\n", {1, 2}, {{1, "사용자 1"}, {2, "Lee"}}, true},
        {"folder missing from the list", "id,name\r\n1,Kim\r\n", {1, 3}, {{1, "Kim"}, {3, "사용자 3"}}, true},
        {"fallback name already taken", "id,name\r\n1,사용자 2\r\n", {1, 2}, {{1, "사용자 2"}, {2, "사용자 2-2"}},
         true},
        {"byte-order mark and LF", "\xEF\xBB\xBFid,name\n1,김영희\n2,\"Lee\"\n", {1, 2}, {{1, "김영희"}, {2, "Lee"}},
         false},
        {"CR line ends, no last line end", "id,name\r1,Kim\r2,Lee", {1}, {{1, "Kim"}, {2, "Lee"}}, false},
        {"no header, blank lines, an empty last column", "1,Kim,\r\n\r\n,,\r\n2, Lee \r\n", {2},
         {{1, "Kim"}, {2, "Lee"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs its own folder, or the player folders and ".old" copy of one would
        // change what the next one loads.
        TempDir case_dir;
        const fs::path sessions = case_dir.path() / "session_logs";
        write_bytes(list_file(sessions), c.list);
        std::map<int, std::string> before;
        for (const int id : c.folders) {
            before[id] = "game,status\r\n" + KEY + ",stopped," + std::to_string(id) + "\r\n";
            write_bytes(player_session_file(sessions, id, KEY), before[id]);
        }

        PlayerStore store(sessions);
        CapturedStream first_load(2);
        const ListRead read = store.load();
        const std::string err = first_load.text();
        EXPECT_EQ(read.players, c.players);
        EXPECT_EQ(!read.skipped.empty(), c.skips);
        if (c.skips) {
            // One line for the whole load, however many rows were skipped: "id not a number" has
            // two bad rows and still prints a single line.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("players.csv"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        CapturedStream second_load(2);
        EXPECT_EQ(store.load().players, c.players);
        EXPECT_EQ(second_load.text(), "") << "the same list is not reported twice";

        // A change writes the mended list; every player is still there and no row moved.
        const auto added = store.add("New One");
        ASSERT_TRUE(added.ok) << added.problem;
        // The new id differs from case to case, so it is taken from the result. A new store then
        // reads the list from disk, which shows that the fallback names were written and not just
        // held in memory.
        std::vector<Player> expected = c.players;
        expected.push_back({added.id, "New One"});
        PlayerStore again(sessions);
        EXPECT_EQ(again.load().players, expected);
        for (const auto& [id, bytes] : before) EXPECT_EQ(read_bytes(player_session_file(sessions, id, KEY)), bytes);
        // concat adds to the path in place and without a separator, hence the copy, and gives
        // "players.csv.old". The copy must hold the list's bytes as they were before the change,
        // because the mended list no longer contains the rows that could not be read.
        EXPECT_EQ(fs::exists(fs::path(list_file(sessions)).concat(".old")), c.skips);
        if (c.skips) {
            EXPECT_EQ(read_bytes(fs::path(list_file(sessions)).concat(".old")), c.list);
        }
    }
}

// Two child processes each add 15 names through a store of their own. Each add must therefore take
// in what the other process wrote since this store loaded, or one list would overwrite the other.
TEST_F(Store, TwoProcessesAddingAtOnceLoseNoPlayer) {
    constexpr int EACH = 15;
    fs::create_directories(session_dir());
    int ready[2];
    // Made before the forks so that both children inherit it.
    ASSERT_EQ(pipe(ready), 0);
    std::vector<pid_t> children;
    for (const char* who : {"a", "b"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go;
            // With its own copy of the write end closed, a child sees end of file if the parent
            // goes away, and leaves with 3 instead of waiting for good.
            close(ready[1]);
            // Both wait for one signal so that their adds overlap.
            if (read(ready[0], &go, 1) != 1) _exit(3);
            PlayerStore store(session_dir());
            store.load();
            bool all_ok = true;
            // add() stands before && so that it runs on every turn. The other way round, one
            // failure would skip all the adds after it.
            for (int i = 0; i < EACH; ++i) all_ok = store.add(std::string(who) + std::to_string(i)).ok && all_ok;
            // _exit skips destructors and exit handlers. A child that returned from here would go
            // on as a second test run and could delete the temporary folder that its parent and
            // sibling still use.
            _exit(all_ok ? 0 : 1);
        }
        children.push_back(child);
    }
    close(ready[0]);
    // One byte for each child, as each reads exactly one.
    ASSERT_EQ(write(ready[1], "gg", 2), 2);
    close(ready[1]);
    // Both children must have ended before the list is read, and a failed add in either shows up
    // as its exit status.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    PlayerStore store(session_dir());
    CapturedStream err(2);
    const ListRead read = store.load();
    EXPECT_EQ(err.text(), "");
    std::set<std::string> names;
    std::set<int> ids;
    for (const Player& p : read.players) {
        names.insert(p.name);
        ids.insert(p.id);
    }
    // The sets drop duplicates, so 30 rows, 30 names and 30 ids together mean that no row was lost
    // and no id was given out twice.
    EXPECT_EQ(read.players.size(), 2u * EACH);
    EXPECT_EQ(names.size(), 2u * EACH);
    EXPECT_EQ(ids.size(), 2u * EACH);
    for (int i = 0; i < EACH; ++i) {
        EXPECT_TRUE(names.count("a" + std::to_string(i)));
        EXPECT_TRUE(names.count("b" + std::to_string(i)));
    }
    // Every id has its own folder, numbered 1 to 30.
    EXPECT_EQ(*ids.begin(), 1);
    // Thirty different ids with 1 as the lowest and 30 as the highest leave no gap between them.
    EXPECT_EQ(*ids.rbegin(), 2 * EACH);
}

}  // namespace
}  // namespace kelmiro::players
