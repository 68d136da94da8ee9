// The one-line JSON text, read back with Python's json module. Python's own encoder with
// its defaults writes exactly this format, so a re-encoding must give the same bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "text/json_text.hpp"
#include "python_json.hpp"
#include "temp_dir.hpp"
#include "text/utf8.hpp"
#include "needs.hpp"

namespace kelmiro {
namespace {

// Checks the JSON writer from two sides: its output is compared with text worked out in the test,
// then handed to Python, which parses it and evaluates an expression over the parsed value v. A
// table of hand-checked cases feeds the first test, and the others build their own input, from
// broken UTF-8 to random doubles. Calls with true as third argument compare Python's re-encoding
// with the input, so they pin exact bytes, while the decoded forms show what value was read.
struct TextCase {
    const char* what;
    JsonValue value;
    std::string text;     // as checked by hand
    std::string decoded;  // what Python reads, written back with UTF-8 kept
};

// The emoji row shows the surrogate arithmetic: U+1F600 less 0x10000 is 0xF600, whose upper ten
// bits 0x3D give d83d and lower ten bits 0x200 give de00. The control row passes an explicit
// length of 4, since a plain literal would stop at the NUL. Integral doubles keep ".0", which sets
// them apart from integers.
std::vector<TextCase> text_cases() {
    return {
        {"Korean line", JsonValue("단계 1"), R"("\ub2e8\uacc4 1")", R"("단계 1")"},
        {"above U+FFFF as a surrogate pair", JsonValue("a\xF0\x9F\x98\x80z"), R"("a\ud83d\ude00z")",
         "\"a\xF0\x9F\x98\x80z\""},
        {"highest code point", JsonValue("\xF4\x8F\xBF\xBF"), R"("\udbff\udfff")", "\"\xF4\x8F\xBF\xBF\""},
        {"short escapes", JsonValue("1\n2\r3\t4\b5\f6"), R"("1\n2\r3\t4\b5\f6")", R"("1\n2\r3\t4\b5\f6")"},
        {"other controls and DEL", JsonValue(std::string("\x01\x1f\x7f\0", 4)), R"("\u0001\u001f\u007f\u0000")",
         "\"\\u0001\\u001f\x7f\\u0000\""},
        {"quote, backslash, slash", JsonValue(R"(say "a\b" / c)"), R"("say \"a\\b\" / c")",
         R"("say \"a\\b\" / c")"},
        {"upper hex digits never appear", JsonValue("\xEF\xBF\xBD\xC3\xBF"), R"("\ufffd\u00ff")",
         "\"\xEF\xBF\xBD\xC3\xBF\""},
        {"integers", JsonValue(JsonArray{0, -7, 800, LLONG_MAX, LLONG_MIN}),
         "[0, -7, 800, 9223372036854775807, -9223372036854775808]",
         "[0, -7, 800, 9223372036854775807, -9223372036854775808]"},
        {"fractions", JsonValue(JsonArray{1.25, 1.15, 0.1, 1.0 / 3, -2.5}),
         "[1.25, 1.15, 0.1, 0.3333333333333333, -2.5]", "[1.25, 1.15, 0.1, 0.3333333333333333, -2.5]"},
        {"integral and extreme doubles", JsonValue(JsonArray{2.0, 100.0, -0.0, 0.0, 1e15, 1e16, 0.0001, 0.00001, 5e-324, DBL_MAX}),
         "[2.0, 100.0, -0.0, 0.0, 1000000000000000.0, 1e+16, 0.0001, 1e-05, 5e-324, 1.7976931348623157e+308]",
         "[2.0, 100.0, -0.0, 0.0, 1000000000000000.0, 1e+16, 0.0001, 1e-05, 5e-324, 1.7976931348623157e+308]"},
        {"nested, keys in the order given",
         JsonValue(JsonObject{{"z", JsonArray{1, JsonArray{}, JsonObject{}}},
                              {"a", JsonObject{{"n", nullptr}, {"t", true}, {"f", false}}},
                              {"키", "값"}}),
         R"({"z": [1, [], {}], "a": {"n": null, "t": true, "f": false}, "\ud0a4": "\uac12"})",
         R"({"z": [1, [], {}], "a": {"n": null, "t": true, "f": false}, "키": "값"})"},
    };
}

TEST(JsonText, HandCheckedTextsReadBackWithPython) {
    for (const TextCase& c : text_cases()) {
        SCOPED_TRACE(c.what);
        const std::string text = to_json_text(c.value);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(python_json(text), c.decoded);
        EXPECT_EQ(python_json(text, "v", true), text) << "Python's encoder writes it differently";
    }
}

TEST(JsonText, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // Each offending byte is replaced on its own: a stray continuation, an overlong
    // form, an encoded surrogate, a cut-off sequence and a lead byte that never starts one.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"a\x80z", R"("a\ufffdz")"},
        {"\xC0\xAF", R"("\ufffd\ufffd")"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xE2\x82", R"("\ufffd\ufffd")"},
        {"\xF5\x80\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
        {"\xE2\x82\xAC\xFF", R"("\u20ac\ufffd")"},
    };
    for (const auto& c : cases) {
        const std::string text = json_string_text(c.bytes);
        EXPECT_EQ(text, c.text);
        // The exact text is pinned above; this adds that Python can parse it.
        EXPECT_NO_THROW(python_json(text));
    }
}

// Python's parser also accepts NaN and Infinity, so parsing alone would not reveal them in the
// output; the comparisons with null do.
TEST(JsonText, NumbersThatJsonCannotHoldBecomeNull) {
    const std::string text = to_json_text(JsonArray{NAN, INFINITY, -INFINITY});
    EXPECT_EQ(text, "[null, null, null]");
    EXPECT_EQ(python_json(text), "[null, null, null]");
}

TEST(JsonText, EveryCodePointSurvivesTheRoundTrip) {
    std::string all;
    // Zero is left out here because the table's control row already covers it.
    for (char32_t cp = 1; cp <= 0x10ffff; ++cp) {
        // Surrogates are not characters of their own and have no valid UTF-8 form.
        if (cp >= 0xd800 && cp <= 0xdfff) continue;
        utf8::append(all, cp);
    }
    const std::string text = json_string_text(all);
    // The upper bound 0x7e means DEL must be escaped too. Bytes from 0x80 up fail whether char is
    // signed or not, and ASSERT stops at the first one instead of reporting each.
    for (const char ch : text) ASSERT_TRUE(ch >= 0x20 && ch <= 0x7e) << "byte " << int(static_cast<unsigned char>(ch));
    EXPECT_EQ(python_json(text, "v", true), text);
    // Python builds the same string by itself, so an error shared by utf8::append and the writer
    // would still show.
    EXPECT_EQ(python_json(text, "v == ''.join(chr(c) for c in range(1, 0x110000) if not 0xd800 <= c <= 0xdfff)"),
              "true");
}

TEST(JsonText, RandomDoublesAreTheShortestRoundTripText) {
    // Python writes floats as the shortest text that reads back exactly; every finite
    // bit pattern is fair game.
    std::mt19937_64 rng(20261218);
    JsonArray numbers;
    while (numbers.size() < 3000) {
        double d;
        const std::uint64_t bits = rng();
        // Copying the bytes reinterprets the random bits as a double without breaking the aliasing
        // rules.
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d)) numbers.emplace_back(d);
    }
    // Random bit patterns are mostly huge or tiny, so this adds everyday values from 0.0 to 999.99
    // in hundredths.
    for (int i = 0; i < 500; ++i) numbers.emplace_back(static_cast<double>(rng() % 100000) / 100.0);
    const std::string text = to_json_text(numbers);
    EXPECT_EQ(python_json(text, "v", true), text);
    // A double written without point or exponent, such as 2 for 2.0, would come back as an int and
    // fail here.
    EXPECT_EQ(python_json(text, "all(isinstance(x, float) for x in v)"), "true");
}

// The C library's decimal point follows LC_NUMERIC; the text must not.
TEST(JsonText, NumbersIgnoreADecimalCommaLocale) {
    TempDir locales;
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (locales.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    KELMIRO_NEED(std::system(command.c_str()) == 0, "a de_DE locale made by localedef", "Debian package locales");
    // LOCPATH has to be set before setlocale, which looks there for the freshly built locale.
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.25);
    const std::string probed = probe;
    const std::string text = to_json_text(JsonArray{1.25, 1.15, 2.0, 1e-05, 1234.5});
    // The locale is process-wide, so it is put back before the ASSERT below, which returns on
    // failure and would leave later tests with decimal commas.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    ASSERT_EQ(probed, "1,25") << "the locale did not take effect, so the test proves nothing";
    EXPECT_EQ(text, "[1.25, 1.15, 2.0, 1e-05, 1234.5]");
}

}  // namespace
}  // namespace kelmiro
