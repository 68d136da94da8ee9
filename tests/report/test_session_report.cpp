// The report's readers of the session file and of the answers file: which lines become
// sessions or answers and which are counted as unreadable, their JSON as Python's json module reads it, and the page that
// carries it without any text of the file ending its <script> block.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "constants.hpp"
#include "python_json.hpp"
#include "game.hpp"
#include "report_html.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/answer_rows.hpp"
#include "sessions/session_report.hpp"

namespace kelmiro {
namespace {

constexpr const char* KEY = Game::SESSION_NAME;
const std::string HEAD = std::string(session_rows::HEADER);

std::string row(const std::string& status, const std::string& started, int correct = 3, int wrong = 1) {
    return std::string(KEY) + "," + status + "," + started + "," + started + ",60,ko,0," + std::to_string(correct) +
           "," + std::to_string(wrong) + ",0,0," + std::to_string(correct);
}

TEST(SessionReport, LinesBecomeSessionsOrAreCounted) {
    const std::string a = row("completed", "2026-03-01T10:00:00");
    const std::string b = row("stopped", "2026-03-02T11:30:05");
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> started;
        std::size_t unreadable;
    };
    const Case cases[] = {
        {"empty file", "", {}, 0},
        {"header only", HEAD + "\r\n", {}, 0},
        {"CR LF ends", HEAD + "\r\n" + a + "\r\n" + b + "\r\n", {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 0},
        {"LF ends", HEAD + "\n" + a + "\n" + b + "\n", {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 0},
        {"CR-only ends", HEAD + "\r" + a + "\r" + b + "\r", {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 0},
        {"no line end after the last row", a + "\r\n" + b, {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 0},
        {"blank lines are no rows", "\r\n" + a + "\r\n\r\n\n" + b + "\r\n", {"2026-03-01T10:00:00", "2026-03-02T11:30:05"},
         0},
        {"foreign rows, another header, broken quoting, a torn row",
         "when,what\r\n" + a + "\r\nother_game,completed,2026-03-01T10:00:00,2026-03-01T10:00:00,60,ko,0,1,1,0,0,1\r\n" +
             std::string(KEY) + ",\"stopped,2026-03-01T10:00:00,2026-03-01T10:00:00,60,ko,0,1,1,0,0,1\r\n" + b +
             "\r\n" + a.substr(0, 30),
         {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 4},
        {"a second header between rows", a + "\r\n" + HEAD + "\r\n" + b + "\r\n",
         {"2026-03-01T10:00:00", "2026-03-02T11:30:05"}, 0},
    };
    for (const Case& c : cases) {
        const auto records = session_report::read_records(c.bytes, KEY);
        std::vector<std::string> started;
        for (const auto& r : records.rows) started.push_back(r.started_at);
        EXPECT_EQ(started, c.started) << c.what;
        EXPECT_EQ(records.unreadable, c.unreadable) << c.what;
    }
}

TEST(SessionReport, JsonReadsBackWithPython) {
    const auto records = session_report::read_records(
        row("completed", "2026-03-01T10:00:00", 87, 13) + "\r\nnoise\r\n" + row("stopped", "2026-03-02T11:30:05", 2, 1),
        KEY);
    const std::string json = session_report::records_json(records, "2026-03-03T09:00:00");
    EXPECT_EQ(python_json(json, "[dict(zip(v['fields'], r)) for r in zip(*v['columns'])]"),
              "[{\"started_at\": 20260301100000, \"ended_at\": 20260301100000, \"status\": 0, "
              "\"duration_seconds\": 60, \"levels_cleared\": 0, \"correct_actions\": 87, "
              "\"wrong_actions\": 13, \"score\": 87}, {\"started_at\": 20260302113005, \"ended_at\": "
              "20260302113005, \"status\": 1, \"duration_seconds\": 60, \"levels_cleared\": 0, "
              "\"correct_actions\": 2, \"wrong_actions\": 1, \"score\": 2}]");
    EXPECT_EQ(python_json(json, "v['statuses']"), "[\"completed\", \"stopped\"]");
    EXPECT_EQ(python_json(json, "[v['unreadable'], v['now']]"), "[1, \"2026-03-03T09:00:00\"]");
    EXPECT_EQ(python_json(session_report::records_json({}, ""), "[v['columns'], v['statuses'], v['unreadable'], v['now']]"),
              "[[[], [], [], [], [], [], [], []], [], 0, null]");
}

// Answers as the logger writes them become the report's columns; every other line is
// counted, and the header and empty lines are passed over.
TEST(AnswerReport, LoggersRowsBecomeColumnsTheRestIsCounted) {
    answer_rows::Row a{.session_started_at = "2026-03-01T10:00:00", .level = 1, .question = 2, .items = 1,
                       .total_price = 1200, .paid = 5000, .correct_change = 3800, .chosen_change = 3800,
                       .correct = 1, .answer_ms = 6150, .input = std::string(answer_rows::MOUSE), .reading = 0};
    answer_rows::Row b = a;
    b.session_started_at = "0999-12-31T23:59:60";
    b.level = 12, b.items = 3, b.correct = 0, b.answer_ms = 0, b.input = std::string(answer_rows::TOUCH);
    const std::string ra = answer_rows::format_row(a), rb = answer_rows::format_row(b);
    const std::string head = std::string(answer_rows::HEADER) + "\r\n";
    const std::string good = ra.substr(0, ra.size() - 2);
    auto with = [&](std::string_view from, std::string_view to) {
        std::string line = good;
        line.replace(line.find(from), from.size(), to);
        return line + "\r\n";
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* columns;
        std::size_t unreadable;
    };
    const std::string both = "[[20260301100000, 9991231235960], [1, 12], [1, 3], [1, 0], [6150, 0]]";
    const Case cases[] = {
        {"empty file", "", "[[], [], [], [], []]", 0},
        {"header only", head, "[[], [], [], [], []]", 0},
        {"two rows", head + ra + "\r\n" + rb, both.c_str(), 0},
        {"LF and lone CR", good + "\n" + rb.substr(0, rb.size() - 2) + "\r", both.c_str(), 0},
        {"a time below zero", with(",6150,", ",-5,"), "[[], [], [], [], []]", 1},
        {"neither right nor wrong", with(",1,6150,", ",2,6150,"), "[[], [], [], [], []]", 1},
        {"a quoted word", with("mouse", "\"mouse\""), "[[], [], [], [], []]", 1},
        {"not a time", with("2026-03-01T10:00:00", "2026-13-01T10:00:00"), "[[], [], [], [], []]", 1},
        {"no time", with("2026-03-01T10:00:00", ""), "[[], [], [], [], []]", 1},
        {"a column more", good + ",0\r\n", "[[], [], [], [], []]", 1},
        {"a row torn short", head + ra + good.substr(0, 30), "[[20260301100000], [1], [1], [1], [6150]]", 1},
        {"a session row", head + row("completed", "2026-03-01T10:00:00") + "\r\n", "[[], [], [], [], []]", 1},
    };
    for (const Case& c : cases) {
        const std::string json = answer_report::answers_json(c.bytes);
        EXPECT_EQ(python_json(json, "v['fields']"),
                  "[\"session_started_at\", \"level\", \"items\", \"correct\", \"answer_ms\"]")
            << c.what;
        EXPECT_EQ(python_json(json, "v['columns']"), c.columns) << c.what;
        EXPECT_EQ(python_json(json, "v['unreadable']"), std::to_string(c.unreadable)) << c.what;
    }
}

// The browser's reader takes the answers as numbers, fed a line or a whole file at a
// time: the same values as the JSON of the same bytes, and the same count of the rest.
TEST(AnswerReport, NumberColumnsInPiecesMatchTheJson) {
    answer_rows::Row a{.session_started_at = "2026-03-01T10:00:00", .level = 3, .question = 1, .items = 2,
                       .total_price = 4100, .paid = 5000, .correct_change = 900, .chosen_change = 800,
                       .correct = 0, .answer_ms = 12034, .input = std::string(answer_rows::KEYBOARD), .reading = 1};
    answer_rows::Row b = a;
    b.session_started_at = "2026-03-02T08:15:00", b.level = 20, b.correct = 1, b.answer_ms = 980;
    const std::string ra = answer_rows::format_row(a), rb = answer_rows::format_row(b);
    const std::string head = std::string(answer_rows::HEADER) + "\r\n";
    const std::string files[] = {
        "",
        head + ra + ra + rb + ra,
        // A row without its session time right after the header: never taken for the last row's.
        head + ra.substr(ra.find(',')) + rb + "torn",
        rb + head + "\r\n" + ra.substr(0, 25),
    };
    const auto text_of = [](const answer_report::NumberColumns& read) {
        std::string out = "[";
        for (std::size_t f = 0; f < read.columns.size(); ++f) {
            out += f ? ", [" : "[";
            for (std::size_t i = 0; i < read.columns[f].size(); ++i)
                out += (i ? ", " : "") + std::to_string(static_cast<long long>(read.columns[f][i]));
            out += ']';
        }
        return out + "]";
    };
    for (const std::string& bytes : files) {
        const std::string json = answer_report::answers_json(bytes);
        answer_report::NumberColumns whole, by_line;
        answer_report::add_number_columns(whole, bytes);
        for (std::size_t at = 0; at < bytes.size();) {
            const std::size_t lf = bytes.find('\n', at);
            const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
            answer_report::add_number_columns(by_line, std::string_view(bytes).substr(at, end - at));
            at = end;
        }
        for (const auto* read : {&whole, &by_line}) {
            EXPECT_EQ(text_of(*read), python_json(json, "v['columns']")) << bytes;
            EXPECT_EQ(std::to_string(read->unreadable), python_json(json, "v['unreadable']")) << bytes;
        }
    }
}

// The answers go in beside the session records' fields, which stay as they were.
TEST(AnswerReport, RecordsCarryTheAnswersBesideTheirFields) {
    const std::string records = session_report::file_records_json(row("stopped", "2026-03-02T11:30:05"), KEY, "");
    const std::string answers = answer_report::answers_json("");
    const std::string both = answer_report::with_answers(records, answers);
    EXPECT_EQ(python_json(both, "[v['columns'], v['unreadable'], v['answers']['columns']]"),
              "[[[20260302113005], [20260302113005], [0], [60], [0], [3], [1], [3]], 0, [[], [], [], [], []]]");
    EXPECT_EQ(python_json(both, "sorted(v)"), "[\"answers\", \"columns\", \"fields\", \"now\", \"statuses\", \"unreadable\"]");
}

TEST(AnswerReport, TheAnswersFileSitsBesideTheSessionFile) {
    namespace fs = std::filesystem;
    const std::pair<fs::path, fs::path> cases[] = {
        {"logs/norvik_39_kelmiro_sessions.csv", "logs/norvik_39_kelmiro_answers.csv"},
        {"players/3/norvik_39_kelmiro_sessions.csv", "players/3/norvik_39_kelmiro_answers.csv"},
        {"copy/mother.csv", "copy/mother_answers.csv"},
        {"six_months.csv", "six_months_answers.csv"},
    };
    for (const auto& [session, answers] : cases) EXPECT_EQ(answer_report::answers_file_beside(session), answers);
    EXPECT_EQ(answer_report::answers_file_beside("logs/" + session_name::file_name(KEY)).filename(),
              session_name::answers_file_name(KEY));
}

// The one-pass reader that the browser and the desktop program use gives, byte for byte,
// the JSON of the rows that the logger's own rule reads.
TEST(SessionReport, OnePassReaderMatchesTheRowReader) {
    const std::string a = row("completed", "2026-03-01T10:00:00", 87, 13);
    const std::string b = row("stopped", "2026-03-02T11:30:05", 2, 1);
    const std::string cases[] = {
        "",
        HEAD + "\r\n",
        HEAD + "\r\n" + a + "\r\n" + b + "\r\n",
        HEAD + "\r" + a + "\r" + b,
        "when,what\r\n" + a + "\r\n" + a.substr(0, 40) + "\n" + b + "\r\n\r\n" + std::string(KEY) + ",odd status,2026-03-04T10:00:00," +
            "2026-03-04T09:00:00,-3600,ko,7,-2,9223372036854775807,0,0,55\r\n" + std::string(KEY) + ",\"stopped\"," +
            "2026-03-01T10:00:00,2026-03-01T10:00:00,60,ko,0,1,1,0,0,1\r\n" + "other_game" + a.substr(std::string(KEY).size()),
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(session_report::file_records_json(bytes, KEY, "2026-03-03T09:00:00"),
                  session_report::records_json(session_report::read_records(bytes, KEY), "2026-03-03T09:00:00"))
            << bytes;
    }
}

// Times are numbers in the JSON, and a number may not lead with a zero: years before 1000,
// which a wrong clock can write, must still make JSON that reads back.
TEST(SessionReport, EarlyYearsStayValidNumbers) {
    struct Case {
        const char* started;
        const char* packed;
    };
    const Case cases[] = {
        {"0999-01-02T03:04:05", "9990102030405"},
        {"0001-01-01T00:00:00", "10101000000"},
        {"0000-01-01T00:00:00", "101000000"},
        {"2026-12-18T00:00:00", "20261218000000"},
    };
    for (const Case& c : cases) {
        const std::string json = session_report::file_records_json(row("stopped", c.started), KEY, "");
        EXPECT_EQ(python_json(json, "v['columns'][0]"), std::string("[") + c.packed + "]") << c.started;
    }
}

// Several players go into one page as a list of names and records, read back whole by
// Python; one unnamed player is the single report, its records the page's data as they are.
TEST(SessionReport, PlayersPageCarriesEveryPlayersRecords) {
    const std::string anna = session_report::file_records_json(row("completed", "2026-03-01T10:00:00", 87, 13), KEY, "");
    const std::string bora = session_report::file_records_json(row("stopped", "2026-03-02T10:00:00", 2, 1), KEY, "");
    const auto data_of = [](const std::string& page) {
        const std::string open = "<script type=\"application/json\" id=\"report-data\">";
        const std::size_t from = page.find(open) + open.size();
        return page.substr(from, page.find("</script>", from) - from);
    };
    const std::string hostile = "김</script>영희";
    const std::string page = report_view::report_page({{"안나", anna}, {hostile, bora}});
    EXPECT_EQ(python_json(data_of(page), "[[p['name'], p['records']['columns'][5]] for p in v['players']]"),
              "[[\"안나\", [87]], [\"" + hostile + "\", [2]]]");
    EXPECT_EQ(data_of(report_view::report_page({{"", anna}})), anna);
    EXPECT_EQ(report_view::report_page({{"", anna}}), report_view::report_page(anna));
    EXPECT_EQ(python_json(data_of(report_view::report_page({{"안나", anna}})), "[p['name'] for p in v['players']]"),
              "[\"안나\"]");
    EXPECT_EQ(python_json(data_of(report_view::report_page(std::vector<report_view::PlayerReport>{})), "v"),
              "{\"players\": []}");
}

TEST(SessionReport, FileTextCannotEndTheDataBlock) {
    const std::string hostile = "</script><!--<img src=x onerror=alert(1)>@KELMIRO_REPORT_JS@";
    const auto records = session_report::read_records(row(hostile, "2026-03-01T10:00:00"), KEY);
    ASSERT_EQ(records.rows.size(), 1u);
    const std::string json = session_report::script_safe(session_report::records_json(records, ""));
    EXPECT_EQ(json.find('<'), std::string::npos);
    EXPECT_EQ(python_json(json, "v['statuses'][v['columns'][2][0]]"), python_json("\"" + hostile + "\""));

    const std::string page = report_view::report_page(json);
    auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    // The page's own script blocks only, and the view's script put in once, not again
    // where the file's text names its marker.
    EXPECT_EQ(count(page, "</script>"), count(std::string(report_view::TEMPLATE), "</script>"));
    EXPECT_EQ(count(page, std::string(report_view::SCRIPT)), 1u);
    EXPECT_EQ(count(page, "@KELMIRO_REPORT_JS@"), 1u);
    EXPECT_EQ(count(page, "@KELMIRO_REPORT_CSS@"), 0u);
    EXPECT_NE(page.find(std::string(report_view::STYLE)), std::string::npos);
}

// The view takes each of the records' columns by its name (`at.NAME`): the names it
// reads must be exactly the fields that the C++ side gives it.
TEST(SessionReport, TheViewReadsExactlyTheFieldsOfTheRecords) {
    const std::string script(report_view::SCRIPT);
    // The session records' fields as at.NAME, the answers' as answer.NAME.
    auto read_as = [&](const char* pattern) {
        const std::regex read_by_name(pattern);
        std::set<std::string> read;
        for (auto it = std::sregex_iterator(script.begin(), script.end(), read_by_name); it != std::sregex_iterator();
             ++it)
            read.insert((*it)[1]);
        return read;
    };
    EXPECT_EQ(read_as(R"(\bat\.([A-Za-z_]+))"),
              std::set<std::string>(session_report::FIELDS.begin(), session_report::FIELDS.end()));
    EXPECT_EQ(read_as(R"(\banswer\.([A-Za-z_]+))"),
              std::set<std::string>(answer_report::FIELDS.begin(), answer_report::FIELDS.end()));
}

// The view counts levels with the game's own numbers, which the build puts in its script.
TEST(SessionReport, TheViewHasTheShapeOfTheGame) {
    const std::string script(report_view::SCRIPT);
    EXPECT_NE(script.find("var LEVELS = " + std::to_string(TOTAL_LEVELS) + ";"), std::string::npos);
    EXPECT_NE(script.find("var QUESTIONS_PER_LEVEL = " + std::to_string(TRIALS_PER_LEVEL) + ";"), std::string::npos);
    EXPECT_EQ(script.find("@KELMIRO_"), std::string::npos) << "a number the build did not put in";
}

}  // namespace
}  // namespace kelmiro
