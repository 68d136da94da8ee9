// The report program's arguments, and which session files it reads for them, on real
// folders: today's file alone, a named file, every player's and the guest's, or the one
// player --player names, each with the answers file beside it. The program itself runs in test_report_program.py (Linux) and
// test_installed_game.py (Windows, under Wine).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "python_json.hpp"
#include "report_program.hpp"
#include "temp_dir.hpp"

namespace kelmiro::report_program {
namespace {

namespace fs = std::filesystem;

// Checks two stages: parse_options turns arguments into Options or nothing, and choose_sources
// turns Options and a log folder into named session files or a problem text for the user. The
// first tests compare parsed fields with tables of arguments. The later ones build a session_logs
// tree in a temporary folder, with the guest's file at its top and each player's in a numbered
// folder under players, and mostly go through both stages by way of sources(). The last also reads
// the records, to see which answers file went with each source.
const std::string SESSION_FILE = "norvik_39_kelmiro_sessions.csv";  // Game::SESSION_NAME's file
const std::string ANSWERS_FILE = "norvik_39_kelmiro_answers.csv";

TEST(ReportArguments, WhatIsUnderstood) {
    struct Case {
        std::vector<std::string> args;
        std::optional<Options> expected;  // nothing: the usage is printed
    };
    Options defaults;
    Options everything;
    everything.open = false;
    everything.out = path_from_utf8("보고서/기록.html");
    everything.now = "2026-03-01T10:00:00";
    everything.session_file = path_from_utf8("복사본.csv");
    Options player;
    // Parsing keeps the spaces as typed; they stop mattering only when choose_sources looks for
    // the name.
    player.player = "  김영희 ";
    // An unknown option, an option without its value, a second file and a lone dash are all
    // refused. --now wants the T and padded numbers, so 2026-3-1T10:00:00 fails for its single
    // digits.
    const std::vector<Case> cases = {
        {{}, defaults},
        {{"--no-open", "--out", "보고서/기록.html", "--now", "2026-03-01T10:00:00", "복사본.csv"}, everything},
        {{"--player", "  김영희 "}, player},
        {{"--bogus"}, std::nullopt},
        {{"--out"}, std::nullopt},
        {{"--player"}, std::nullopt},
        {{"--now", "2026-03-01 10:00:00"}, std::nullopt},
        {{"--now", "2026-3-1T10:00:00"}, std::nullopt},
        {{"a.csv", "b.csv"}, std::nullopt},
        {{"--player", "김영희", "a.csv"}, std::nullopt},  // a named file has no players
        {{"-"}, std::nullopt},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const auto parsed = parse_options(c.args);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->session_file, c.expected->session_file);
        EXPECT_EQ(parsed->out, c.expected->out);
        EXPECT_EQ(parsed->player, c.expected->player);
        EXPECT_EQ(parsed->open, c.expected->open);
        EXPECT_EQ(parsed->now, c.expected->now);
    }
}

TEST(ReportArguments, TheCentreStringIsKeptAndAPushMayGoWithoutOne) {
    struct Case {
        std::vector<std::string> args;
        std::optional<Command> command;  // nothing: the usage is printed
        std::string conninfo;
        std::optional<std::filesystem::path> folder;
    };
    // --centre needs its string and is refused with --folder or --no-open, while --push may lack
    // the string and may name a folder. --push is refused with --no-open and when given twice.
    const std::vector<Case> cases = {
        {{"--centre", "host=centre.lan dbname=kelmiro"}, Command::keep_centre, "host=centre.lan dbname=kelmiro", {}},
        {{"--centre"}, std::nullopt, "", {}},
        {{"--centre", "service=kelmiro", "--folder", "기록"}, std::nullopt, "", {}},
        {{"--centre", "service=kelmiro", "--no-open"}, std::nullopt, "", {}},
        {{"--push"}, Command::push, "", {}},
        {{"--push", "--folder", "기록"}, Command::push, "", path_from_utf8("기록")},
        {{"--push", "service=kelmiro", "--folder", "기록"}, Command::push, "service=kelmiro", path_from_utf8("기록")},
        {{"--push", "--no-open"}, std::nullopt, "", {}},
        {{"--push", "service=a", "--push"}, std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += "[" + a + "] ";
        SCOPED_TRACE(shown);
        const auto parsed = parse_options(c.args);
        ASSERT_EQ(parsed.has_value(), c.command.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->command, *c.command);
        EXPECT_EQ(parsed->conninfo, c.conninfo);
        EXPECT_EQ(parsed->folder, c.folder);
    }
}

TEST(ReportArguments, PathsKeepHangul) {
    // On Windows a path built from a plain std::string is read in the system's code page, so UTF-8
    // text goes through these two helpers; the round trip must give back the same bytes.
    const std::string name = "김 철수/AppData/기록 모음.html";
    EXPECT_EQ(utf8_of(path_from_utf8(name)), name);
    EXPECT_EQ(utf8_of(path_from_utf8(name).filename()), "기록 모음.html");
}

class SessionFolder : public ::testing::Test {
protected:
    // Binary mode keeps the line ends as written on every system, and the unnamed stream closes
    // the file before write() returns.
    void write(const fs::path& file, const std::string& bytes) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // Each player's folder with a session file in it, and the list naming them.
    void add_players(const std::string& list, const std::vector<int>& ids) {
        // The list and the folders are given apart, so that a test can make a folder the list does
        // not name. Empty session files are enough, as choosing a source does not need any rows.
        write(dir_ / "players" / "players.csv", list);
        for (int id : ids) write(dir_ / "players" / std::to_string(id) / SESSION_FILE, "");
    }
    std::vector<std::pair<std::string, fs::path>> sources(const std::vector<std::string>& args,
                                                          std::string* problem = nullptr) {
        const auto options = parse_options(args);
        EXPECT_TRUE(options.has_value());
        const Choice choice = choose_sources(*options, dir_);
        if (problem != nullptr) *problem = choice.problem;
        else EXPECT_EQ(choice.problem, "");
        // A choice gives either sources or a problem, never both and never neither.
        EXPECT_EQ(choice.sources.empty(), !choice.problem.empty());
        std::vector<std::pair<std::string, fs::path>> found;
        for (const Source& s : choice.sources) found.emplace_back(s.name, s.file);
        return found;
    }
    fs::path player_file(int id) const { return dir_ / "players" / std::to_string(id) / SESSION_FILE; }

    TempDir temp_;
    // Not created here, so that each test decides what exists; write() makes the folders it needs.
    // The members are initialised in the order declared, each from the one before.
    const fs::path dir_ = temp_.path() / "session_logs";
    const fs::path guest_ = dir_ / SESSION_FILE;
};

using Found = std::vector<std::pair<std::string, fs::path>>;

TEST_F(SessionFolder, WithoutPlayersTodaysFileAloneUnnamed) {
    // Today's file is chosen even before it exists, so a missing log is no problem at this stage.
    EXPECT_EQ(sources({}), (Found{{"", guest_}})) << "no folder at all yet";
    write(guest_, "");
    EXPECT_EQ(sources({}), (Found{{"", guest_}}));
    fs::create_directories(dir_ / "players");
    EXPECT_EQ(sources({}), (Found{{"", guest_}})) << "an empty players folder is no player";
    const fs::path copy = temp_.path() / "복사본.csv";
    EXPECT_EQ(sources({copy.string()}), (Found{{"", copy}}));
}

TEST_F(SessionFolder, EveryPlayerInListOrderThenTheGuestWhenThereIsAGuestFile) {
    add_players("id,name\r\n2,김영희\r\n1,Park Minsu\r\n", {1, 2});
    // Player 2 comes first as in the list, so the order is not that of the ids. Without a guest
    // file there is no guest entry.
    EXPECT_EQ(sources({}), (Found{{"김영희", player_file(2)}, {"Park Minsu", player_file(1)}}));
    write(guest_, "");
    EXPECT_EQ(sources({}), (Found{{"김영희", player_file(2)}, {"Park Minsu", player_file(1)}, {"손님", guest_}}));
    // The named file wins over the players: it is one file.
    EXPECT_EQ(sources({guest_.string()}), (Found{{"", guest_}}));
}

TEST_F(SessionFolder, PlayersTheListLostComeBackAndRemovedOnesStayOut) {
    // Folder 4 is missing from the list and gets a name made from its id; folder 6 is left out
    // because of its removed.txt, although it holds a session file.
    add_players("id,name\r\n1,김영희\r\n", {1, 4, 6});
    write(dir_ / "players" / "6" / "removed.txt", "");
    EXPECT_EQ(sources({}), (Found{{"김영희", player_file(1)}, {"사용자 4", player_file(4)}}));
    EXPECT_EQ(sources({"--player", "사용자 4"}), (Found{{"사용자 4", player_file(4)}}));
}

TEST_F(SessionFolder, OnePlayerByNameAsTypedOrNone) {
    add_players("id,name\r\n2,김영희\r\n1,Park Minsu\r\n", {1, 2});
    write(guest_, "");
    struct Case {
        std::string typed;
        Found expected;
        std::string problem;
    };
    // Case and surplus spaces do not matter, so "  park   MINSU " finds Park Minsu, but "김영" is
    // only the start of 김영희 and finds nobody. The problem text shows the name trimmed, and a blank
    // name gets a text of its own.
    const std::vector<Case> cases = {
        {"김영희", {{"김영희", player_file(2)}}, ""},
        {"  park   MINSU ", {{"Park Minsu", player_file(1)}}, ""},
        {"김영", {}, "이 이름의 사용자가 없습니다: 김영 (있는 사용자: 김영희, Park Minsu)"},
        {" 김영 ", {}, "이 이름의 사용자가 없습니다: 김영 (있는 사용자: 김영희, Park Minsu)"},
        {"", {}, "--player 뒤에 사용자 이름을 주세요 (있는 사용자: 김영희, Park Minsu)"},
        {"   ", {}, "--player 뒤에 사용자 이름을 주세요 (있는 사용자: 김영희, Park Minsu)"},
        {"손님", {{"손님", guest_}}, ""},  // the guest's rows, as the full report names them
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string problem;
        EXPECT_EQ(sources({"--player", c.typed}, &problem), c.expected);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(SessionFolder, APlayerNamedAsTheGuestIsThePlayer) {
    add_players("id,name\r\n3,손님\r\n", {3});
    write(guest_, "");
    // Both files would fit the name here; only the player's is taken.
    EXPECT_EQ(sources({"--player", "손님"}), (Found{{"손님", player_file(3)}}));
}

TEST_F(SessionFolder, NoPlayerToPickWithoutAList) {
    // The guest's file does not count as a player: the text says there are none yet and points to
    // running without --player.
    write(guest_, "");
    std::string problem;
    EXPECT_EQ(sources({"--player", "김영희"}, &problem), Found{});
    EXPECT_EQ(problem, "사용자가 아직 없습니다. --player 없이 실행하면 이 컴퓨터의 기록을 보여 줍니다.");
}

// Every player's records carry the answers of the answers file in that player's own
// folder, the guest's those beside the guest's file; a file without one carries none.
TEST_F(SessionFolder, EachSourceTakesTheAnswersFileBesideIt) {
    add_players("id,name\r\n2,김영희\r\n1,Park Minsu\r\n", {1, 2});
    const std::string head =
        "session_started_at,level,question,items,total_price,paid,correct_change,chosen_change,correct,answer_ms,input,"
        "reading\r\n";
    // One purchase of 1200 paid with 5000, so the change is 3800. Only the answer time differs
    // between rows, which tells the files apart.
    auto answer = [](const char* ms) {
        return std::string("2026-03-01T10:00:00,1,1,1,1200,5000,3800,3800,1,") + ms + ",mouse,0\r\n";
    };
    write(dir_ / "players" / "2" / ANSWERS_FILE, head + answer("6100") + answer("7200"));
    write(guest_, "");
    // The last row breaks off after its first field. It is counted as unreadable, the 1 in the
    // guest's expected text, and nothing is written to err for it.
    write(dir_ / ANSWERS_FILE, head + answer("9900") + "torn,");
    // The answer times, then the count of unreadable rows; player 1 has no answers file, hence
    // null.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"김영희", "[[6100, 7200], 0]"}, {"Park Minsu", "null"}, {"손님", "[[9900], 1]"}};
    const Choice choice = choose_sources(*parse_options({}), dir_);
    ASSERT_EQ(choice.sources.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(choice.sources[i].name, expected[i].first);
        std::ostringstream err;
        const auto records = source_records(choice.sources[i], "2026-03-02T09:00:00", false, err);
        ASSERT_TRUE(records.has_value());
        EXPECT_EQ(python_json(*records,
                              "[v['answers']['columns'][4], v['answers']['unreadable']] if 'answers' in v else None"),
                  expected[i].second);
        EXPECT_EQ(err.str(), "");
    }
    // A named file takes the answers file beside it by its own name.
    const fs::path copy = temp_.path() / "복사본.csv";
    write(copy, "");
    // The usual session file has _answers in place of _sessions, as the two constants at the top
    // show; 복사본 has no such ending, so _answers is added to its name.
    write(temp_.path() / "복사본_answers.csv", head + answer("5000"));
    std::ostringstream err;
    const auto records = source_records({"", copy}, "", true, err);
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(python_json(*records, "v['answers']['columns'][4]"), "[5000]");
}

}  // namespace
}  // namespace kelmiro::report_program
