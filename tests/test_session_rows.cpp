// The shape of a session row: its bytes, the strict reading of a row that the logger
// wrote, and the torn pieces of one that a crash can leave at the end of the file.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "game.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro::session_rows {
namespace {

// Checks the four row functions against one another, starting from one sample session held twice:
// as text in EXAMPLE and as a struct from example_row(). format_row is first compared with literal
// text, and its output then feeds the strict parser, the prefix check and the length bound.
// format_row ends its text with a line end that parse_own_row refuses, so a formatted row has to
// lose its last LINE_END.size() bytes before it is parsed.
const std::string KEY = Game::SESSION_NAME;
// Twelve columns: key, status, start, end, duration, language and six counters, with no line end.
// The duration agrees with the times: 14:05:09 to 14:31:47 is 26 min 38 s, or 1598 s. KEY has to
// stay defined above, because globals in one file are built in order. It is pasted in bare, so a
// key that needs quotes would break the comparison with format_row.
const std::string EXAMPLE = KEY + ",completed,2025-03-01T14:05:09,2025-03-01T14:31:47,1598,ko,0,87,13,0,0,87";

// Must match EXAMPLE field for field, so change the two together. Each call returns a fresh row
// that a test can alter freely.
Row example_row() {
    Row row;
    row.game = KEY;
    row.status = "completed";
    row.started_at = "2025-03-01T14:05:09";
    row.ended_at = "2025-03-01T14:31:47";
    row.duration_seconds = 1598;
    row.language = "ko";
    row.counters = {0, 87, 13, 0, 0, 87};
    return row;
}

// Compares field by field; a field added to Row must be added here too, or the round trip would
// not notice its loss.
bool same(const Row& a, const Row& b) {
    return a.game == b.game && a.status == b.status && a.started_at == b.started_at && a.ended_at == b.ended_at &&
           a.duration_seconds == b.duration_seconds && a.language == b.language && a.counters == b.counters;
}

TEST(SessionRows, FormatWritesTheRowAndQuotesOnlyWhereNeeded) {
    EXPECT_EQ(format_row(example_row()), EXAMPLE + "\r\n");

    Row odd = example_row();
    // The three texts each bring one reason for quoting: a comma, a quote, which is also doubled,
    // and a line break, which stays raw inside the quotes.
    odd.game = "a,b";
    odd.status = "say \"hi\"";
    odd.language = "x\ny";
    odd.duration_seconds = -3;
    odd.counters = {LLONG_MIN, -1, 0, 1, LLONG_MAX, 7};
    EXPECT_EQ(format_row(odd),
              "\"a,b\",\"say \"\"hi\"\"\",2025-03-01T14:05:09,2025-03-01T14:31:47,-3,\"x\ny\","
              "-9223372036854775808,-1,0,1,9223372036854775807,7\r\n");
}

TEST(SessionRows, ParseReadsBackWhatFormatWrote) {
    Row row = example_row();
    const auto parsed = parse_own_row(EXAMPLE, KEY);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_TRUE(same(*parsed, row));

    // Extremes of every number, an empty status, and a game key that needs quotes.
    row.game = "family, \"one\"";
    row.status = "";
    row.duration_seconds = LLONG_MIN;
    row.counters = {LLONG_MAX, -1, 0, 1, -9, LLONG_MIN};
    row.started_at = "0001-01-01T00:00:00";
    // Second 60 is accepted, as in a leap second, while minute 60 and hour 24 are refused in the
    // next test.
    row.ended_at = "9999-12-31T23:59:60";
    std::string line = format_row(row);
    line.resize(line.size() - LINE_END.size());
    // The key is passed raw, though the line holds it quoted with its inner quotes doubled.
    const auto extreme = parse_own_row(line, row.game);
    ASSERT_TRUE(extreme.has_value()) << line;
    EXPECT_TRUE(same(*extreme, row));
}

TEST(SessionRows, ParseRejectsAnythingTheLoggerCouldNotHaveWritten) {
    // Ends in a comma, so the text appended next is the duration; appending a comma at once makes
    // it empty.
    const std::string times = "2025-03-01T14:05:09,2025-03-01T14:31:47,";
    const struct {
        const char* why;
        std::string line;
    } cases[] = {
        {"the header", std::string(HEADER)},
        {"another game's key", "norvik_40_other,completed," + times + "1598,ko,0,87,13,0,0,87"},
        {"the key as a prefix of a longer one", KEY + "2,completed," + times + "1,ko,0,0,0,0,0,0"},
        {"a quoted status", KEY + ",\"completed\"," + times + "1,ko,0,0,0,0,0,0"},
        {"a quote inside the status", KEY + ",5\" note," + times + "1,ko,0,0,0,0,0,0"},
        {"a quoted language", KEY + ",stopped," + times + "1,\"ko\",0,0,0,0,0,0"},
        {"eleven columns", KEY + ",stopped," + times + "1,ko,0,0,0,0,0"},
        {"thirteen columns", KEY + ",stopped," + times + "1,ko,0,0,0,0,0,0,0"},
        {"a trailing comma", KEY + ",stopped," + times + "1,ko,0,0,0,0,0,0,"},
        {"a date without a time", KEY + ",stopped,2025-03-01,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"a time with a fraction",
         KEY + ",stopped,2025-03-01T14:05:09.5,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"a time with a zone", KEY + ",stopped,2025-03-01T14:05:09Z,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"a space for the T", KEY + ",stopped,2025-03-01 14:05:09,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"month 13", KEY + ",stopped,2025-13-01T14:05:09,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"day 0", KEY + ",stopped,2025-03-00T14:05:09,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"hour 24", KEY + ",stopped,2025-03-01T24:05:09,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"minute 60", KEY + ",stopped,2025-03-01T14:60:09,2025-03-01T14:31:47,1,ko,0,0,0,0,0,0"},
        {"an empty duration", KEY + ",stopped," + times + ",ko,0,0,0,0,0,0"},
        {"a plus sign", KEY + ",stopped," + times + "+1,ko,0,0,0,0,0,0"},
        {"a leading zero", KEY + ",stopped," + times + "1,ko,0,07,0,0,0,0"},
        {"minus zero", KEY + ",stopped," + times + "1,ko,0,-0,0,0,0,0"},
        {"a lone minus", KEY + ",stopped," + times + "1,ko,0,0,0,0,0,-"},
        {"a fraction", KEY + ",stopped," + times + "1.5,ko,0,0,0,0,0,0"},
        {"a space in a number", KEY + ",stopped," + times + "1,ko,0,0,0,0,0, 3"},
        {"a number beyond 64 bits", KEY + ",stopped," + times + "1,ko,0,0,0,0,0,9223372036854775808"},
        {"a line end inside", EXAMPLE + "\r\n"},
        {"nothing", ""},
    };
    for (const auto& c : cases) EXPECT_FALSE(parse_own_row(c.line, KEY).has_value()) << c.why << ": " << c.line;
}

TEST(SessionRows, EveryPieceOfAnOwnRowOrTheHeaderIsAnOwnPrefix) {
    Row negative = example_row();
    // Negative numbers make some pieces end in a lone minus, which is a valid prefix although the
    // parser refuses it as a whole number.
    negative.duration_seconds = -12;
    negative.counters = {-1, LLONG_MIN, 0, 0, 0, -3};
    for (const std::string& full : {EXAMPLE + "\r\n", std::string(HEADER) + "\r\n", format_row(negative)}) {
        // A crash can stop the write after any byte; the pieces that hold a line end
        // already end a line and are complete as far as the file can tell.
        for (std::size_t length = 1; length <= full.size() - LINE_END.size(); ++length)
            EXPECT_TRUE(is_own_prefix(full.substr(0, length), KEY)) << full.substr(0, length);
    }

    Row quoted_key = example_row();
    quoted_key.game = "a,\"b\"";
    const std::string quoted = format_row(quoted_key);
    // The cuts also fall inside the quoted key and between the two halves of a doubled quote.
    // Length 0 is left out because an empty tail is not an own prefix.
    for (std::size_t length = 1; length <= quoted.size() - LINE_END.size(); ++length)
        EXPECT_TRUE(is_own_prefix(quoted.substr(0, length), quoted_key.game)) << quoted.substr(0, length);
}

// Each tail already holds something that no further bytes could turn into an own row or the
// header, or is empty.
TEST(SessionRows, ForeignTailsAreNoOwnPrefix) {
    const struct {
        const char* why;
        std::string tail;
    } cases[] = {
        {"nothing", ""},
        {"a hand-written note", "5\" note"},
        {"another game's row", "norvik_40_other,stopped,2025"},
        {"our key, then something else", KEY + ";stopped"},
        {"a quoted status", KEY + ",\"stop"},
        {"a letter in a time", KEY + ",stopped,2025-0x"},
        {"a bad month in a whole time", KEY + ",stopped,2025-13-01T14:05:09,"},
        {"a leading zero", KEY + ",stopped,2025-03-01T14:05:09,2025-03-01T14:31:47,01"},
        {"thirteen columns", EXAMPLE + ",1"},
        {"a line end", EXAMPLE + "\r"},
        {"a header with a different column", "game,status,begun"},
        {"a header followed by more", std::string(HEADER) + ",extra"},
        {"a number too long for any counter", EXAMPLE.substr(0, EXAMPLE.size() - 2) + "123456789012345678901"},
    };
    for (const auto& c : cases) EXPECT_FALSE(is_own_prefix(c.tail, KEY)) << c.why << ": " << c.tail;
}

TEST(SessionRows, LongestRowBoundsEveryRowTheLoggerCanWrite) {
    Row longest;
    longest.game = KEY;
    // Quotes are the costliest content: 32 of them double to 64, and the enclosing pair makes 66
    // bytes.
    longest.status = std::string(32, '"');
    longest.language = std::string(32, '"');
    longest.started_at = longest.ended_at = "2025-03-01T14:05:09";
    // LLONG_MIN takes 20 characters with its sign, the most a 64-bit number can need.
    longest.duration_seconds = LLONG_MIN;
    longest.counters.fill(LLONG_MIN);
    // Equality shows that the bound is exact for texts of 32 characters, not merely large enough.
    EXPECT_EQ(format_row(longest).size(), longest_row(KEY));
    EXPECT_GE(longest_row(KEY), HEADER.size() + LINE_END.size());
    longest.status = std::string(100, 'x');
    // The second argument raises the text limit to 100. Plain x's need no quoting, so the row only
    // has to stay within the bound.
    EXPECT_LE(format_row(longest).size(), longest_row(KEY, 100));
}

}  // namespace
}  // namespace kelmiro::session_rows
