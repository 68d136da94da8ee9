// The UTF-8 module: decoding against a table of well-formed and malformed bytes,
// encoding, the console's whole-character prefix, and the white-space rule, checked
// against Python's own split and against both word wraps that use it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "headless_backend.hpp"
#include "text/json_text.hpp"
#include "platform_utils.hpp"
#include "python_json.hpp"
#include "senior_helpers.hpp"
#include "ui.hpp"
#include "text/utf8.hpp"

namespace kelmiro {
namespace {

// The marker lies above 0x10FFFF, the last code point, so no decoded value can equal it. U+FFFD
// would not do, because a text may hold a well-formed U+FFFD, and the table must tell that apart
// from a malformed byte.
constexpr char32_t INVALID = 0xFFFFFFFF;

// Every step of decoding the whole text: the code point, or INVALID, and its length.
std::vector<std::pair<char32_t, std::size_t>> decode_all(std::string_view text) {
    std::vector<std::pair<char32_t, std::size_t>> steps;
    // The loop has no step of its own and advances by the decoded length alone, so the decoder
    // must report at least 1 even for a malformed byte. A length of 0 would hang the test.
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded d = utf8::decode(text, pos);
        if (!d.valid) {
            // An EXPECT, since the ASSERT macros return without a value and would not compile in a
            // function that returns the steps.
            EXPECT_EQ(d.code_point, utf8::REPLACEMENT);
        }
        steps.emplace_back(d.valid ? d.code_point : INVALID, d.length);
        pos += d.length;
    }
    return steps;
}

TEST(Utf8Decode, TableOfWellFormedAndMalformedSequences) {
    using Steps = std::vector<std::pair<char32_t, std::size_t>>;
    // A malformed sequence is expected to cost one step per byte, not one for the whole sequence.
    // The cut "\xea\xb0" gives two steps of length 1, and decoding picks up again at the very next
    // byte, which is how the 'z' after a cut lead survives.
    const Steps bad3{{INVALID, 1}, {INVALID, 1}, {INVALID, 1}};
    const Steps bad4{{INVALID, 1}, {INVALID, 1}, {INVALID, 1}, {INVALID, 1}};
    struct Case {
        const char* what;
        std::string bytes;
        Steps steps;
    };
    // The NUL row passes its length, because a std::string built from a bare literal would stop at
    // the zero byte and test an empty text.
    const std::vector<Case> cases{
        {"NUL", std::string("\0", 1), {{0, 1}}},
        {"last ASCII", "\x7f", {{0x7f, 1}}},
        {"first of two bytes", "\xc2\x80", {{0x80, 2}}},
        {"last of two bytes", "\xdf\xbf", {{0x7ff, 2}}},
        {"first of three bytes", "\xe0\xa0\x80", {{0x800, 3}}},
        {"Hangul syllable", "가", {{0xac00, 3}}},
        {"byte-order mark", "\xef\xbb\xbf", {{0xfeff, 3}}},
        {"last of three bytes", "\xef\xbf\xbf", {{0xffff, 3}}},
        {"first of four bytes", "\xf0\x90\x80\x80", {{0x10000, 4}}},
        {"last scalar value", "\xf4\x8f\xbf\xbf", {{0x10ffff, 4}}},
        {"just below the surrogates", "\xed\x9f\xbf", {{0xd7ff, 3}}},
        {"just above the surrogates", "\xee\x80\x80", {{0xe000, 3}}},
        {"mixed", "a가\xf0\x9f\x98\x80", {{'a', 1}, {0xac00, 3}, {0x1f600, 4}}},
        {"two-byte lead at the end", "\xc2", {{INVALID, 1}}},
        {"three-byte sequence cut after two", "\xea\xb0", {{INVALID, 1}, {INVALID, 1}}},
        {"four-byte sequence cut after three", "\xf0\x90\x80", bad3},
        {"cut sequence before ASCII", "\xe0\xa0z", {{INVALID, 1}, {INVALID, 1}, {'z', 1}}},
        {"lead before ASCII", "\xc2z", {{INVALID, 1}, {'z', 1}}},
        {"overlong NUL", "\xc0\x80", {{INVALID, 1}, {INVALID, 1}}},
        {"overlong blank in two bytes", "\xc0\xa0", {{INVALID, 1}, {INVALID, 1}}},
        {"overlong U+007F", "\xc1\xbf", {{INVALID, 1}, {INVALID, 1}}},
        {"overlong blank in three bytes", "\xe0\x80\xa0", bad3},
        {"overlong U+07FF", "\xe0\x9f\xbf", bad3},
        {"overlong U+FFFF", "\xf0\x8f\xbf\xbf", bad4},
        {"first surrogate", "\xed\xa0\x80", bad3},
        {"last surrogate", "\xed\xbf\xbf", bad3},
        {"just above U+10FFFF", "\xf4\x90\x80\x80", bad4},
        {"lead F5", "\xf5\x80\x80\x80", bad4},
        {"five-byte form", "\xf8\x88\x80\x80\x80", {{INVALID, 1}, {INVALID, 1}, {INVALID, 1}, {INVALID, 1}, {INVALID, 1}}},
        {"FE and FF", "\xfe\xff", {{INVALID, 1}, {INVALID, 1}}},
        {"stray continuation bytes", "a\x80\xbf", {{'a', 1}, {INVALID, 1}, {INVALID, 1}}},
        {"continuation after a whole character", "가\x80", {{0xac00, 3}, {INVALID, 1}}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_all(c.bytes), c.steps) << c.what;
}

TEST(Utf8Encode, BoundariesOfEachLengthAndEveryScalarValueRoundTrips) {
    // The pairs sit on both sides of the points where the encoded length grows: 0x7f and 0x80,
    // 0x7ff and 0x800, 0xffff and 0x10000.
    const std::vector<std::pair<char32_t, std::string>> table{
        {0x41, "A"},
        {0x7f, "\x7f"},
        {0x80, "\xc2\x80"},
        {0x7ff, "\xdf\xbf"},
        {0x800, "\xe0\xa0\x80"},
        {0xac00, "가"},
        {0xffff, "\xef\xbf\xbf"},
        {0x10000, "\xf0\x90\x80\x80"},
        {0x10ffff, "\xf4\x8f\xbf\xbf"},
    };
    std::string text;
    for (const auto& [cp, bytes] : table) {
        text.clear();
        utf8::append(text, cp);
        EXPECT_EQ(text, bytes) << std::hex << unsigned(cp);
    }

    for (char32_t cp = 0; cp <= 0x10ffff; ++cp) {
        // Jumps over the surrogates D800 to DFFF, which have no valid UTF-8 form; the decoding
        // table expects them to be refused.
        if (cp == 0xd800) cp = 0xe000;
        text.clear();
        utf8::append(text, cp);
        const utf8::Decoded d = utf8::decode(text, 0);
        // An ASSERT stops at the first bad value; an EXPECT could report more than a million of
        // them.
        ASSERT_TRUE(d.valid && d.code_point == cp && d.length == text.size()) << std::hex << unsigned(cp);
    }
}

TEST(Utf8WholeCharacters, HoldsBackOnlyACutOffLastCharacter) {
    // Here whole is the number of leading bytes that can be shown now. "가\xf0\x9f\x98" has 3 + 3
    // bytes and gives 3, since the last character still lacks a byte. Bytes that no further input
    // could complete are not held back, so a run of stray continuation bytes counts in full. The
    // literal "\xff" "abc" is split because a, b and c are hex digits and would join the escape.
    const struct {
        const char* what;
        std::string text;
        std::size_t whole;
    } cases[] = {
        {"empty", "", 0},
        {"ASCII", "abc", 3},
        {"whole Hangul", "a가", 4},
        {"Hangul cut after its lead", "a\xea", 1},
        {"Hangul cut after two bytes", "a\xea\xb0", 1},
        {"four bytes cut after three", "가\xf0\x9f\x98", 3},
        {"whole four bytes", "\xf0\x9f\x98\x80", 4},
        {"a new lead after a whole character", "\xf0\x9f\x98\x80\xf0", 4},
        {"nothing but continuation bytes", "\x80\x80", 2},
        {"stray continuation after ASCII", "a\x80", 2},
        {"one continuation too many", "가\x80", 4},
        {"five continuation bytes", "a\x80\x80\x80\x80\x80", 6},
        {"invalid bytes before the end pass", "\xff" "abc", 4},
        // Leads that start no valid sequence still wait for the bytes they announce.
        {"C0 at the end", "ab\xc0", 2},
        {"FF at the end", "ab\xff", 2},
        {"FF with three continuation bytes", "ab\xff\x80\x80\x80", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8::whole_characters_length(c.text), c.whole) << c.what;
}

TEST(Utf8WhiteSpace, IsWhatPythonsSplitSeparatesOn) {
    // Builds the list in the layout Python's json writes, with a comma and a blank between the
    // numbers, so the two texts can be compared directly.
    std::string ours = "[";
    for (char32_t cp = 0; cp <= 0x10ffff; ++cp) {
        if (!utf8::is_white_space(cp)) continue;
        if (ours.size() > 1) ours += ", ";
        ours += std::to_string(cp);
    }
    ours += "]";
    // A character counts as white space for Python when putting it between 'a' and 'b' makes
    // split() return two words. The expression never uses the input, so "0" is just a valid JSON
    // value.
    EXPECT_EQ(python_json("0", "[c for c in range(0x110000) if len(('a' + chr(c) + 'b').split()) == 2]"), ours);
}

TEST(Utf8WhiteSpace, SplitWordsAgreesWithPythonOnEveryWhiteSpaceCharacter) {
    // White space at the start and the end of the text must not produce empty words.
    std::string text = " \t";
    for (char32_t cp = 0; cp <= 0x10ffff; ++cp) {
        if (cp == 0xd800) cp = 0xe000;
        if (!utf8::is_white_space(cp)) continue;
        text += "단어";
        utf8::append(text, cp);
        // The separator goes in twice, so a run of white space has to count as one gap. The number
        // after it shows which separator failed: after two tabs comes 9, which joins the next
        // piece into the word "9단어".
        utf8::append(text, cp);
        text += std::to_string(cp);
    }
    text += "\u3000\n";
    std::string ours = "[";
    for (const std::string_view word : utf8::split_words(text)) {
        if (ours.size() > 1) ours += ", ";
        ours += json_string_text(word);
    }
    ours += "]";
    EXPECT_EQ(python_json(json_string_text(text), "v.split()", true), ours);
}

TEST(Utf8WhiteSpace, MalformedBytesStayInsideTheirWord) {
    using Words = std::vector<std::string_view>;
    // Read without the overlong check, C0 A0 would come out as U+0020 and split the word.
    EXPECT_EQ(utf8::split_words("a\xc0\xa0z"), Words{"a\xc0\xa0z"});  // an overlong blank
    EXPECT_EQ(utf8::split_words("a\xe0\x80\xa0z"), Words{"a\xe0\x80\xa0z"});
    EXPECT_EQ(utf8::split_words("\xe3\x80 \xe3"), (Words{"\xe3\x80", "\xe3"}));  // U+3000 cut short
    EXPECT_EQ(utf8::split_words("가\xed\xa0\x80나"), Words{"가\xed\xa0\x80나"});
    EXPECT_EQ(utf8::split_words("a\xc2\xa0z"), (Words{"a", "z"}));  // the real no-break space
    // No words at all, whereas the wraps below turn a text of nothing but separators into one
    // empty row.
    EXPECT_EQ(utf8::split_words(""), Words{});
}

// The guide and the prompt wrap with the same rule, so the separators U+001C to U+001F,
// at which Python's split breaks too, break both alike.
TEST(Utf8WhiteSpace, GuideAndPromptAgreeOnTheInformationSeparators) {
    HeadlessBackend backend;
    backend.start();
    const auto font = load_ui_font(backend, 24);
    // One syllable fills the narrow width, so the second must go to a new row. The wide width
    // holds four syllables with blanks, so there a row break could come only from the separator
    // itself.
    const int narrow = font->size("가").width;
    const int wide = font->size("가 나 다 라").width;
    using Rows = std::vector<std::string>;
    for (const char separator : {'\x1c', '\x1d', '\x1e', '\x1f'}) {
        const std::string text = std::string("가") + separator + "나";
        const std::string blank_only(2, separator);
        EXPECT_EQ(wrap_text(text, *font, narrow), (Rows{"가", "나"})) << int(separator);
        EXPECT_EQ(UIRenderer::_wrap_guide_text(text, *font, narrow), (Rows{"가", "나"})) << int(separator);
        // On a shared row the separator is replaced by an ordinary blank.
        EXPECT_EQ(wrap_text(text, *font, wide), Rows{"가 나"}) << int(separator);
        EXPECT_EQ(wrap_text(blank_only, *font, wide), Rows{""}) << int(separator);
        EXPECT_EQ(UIRenderer::_wrap_guide_text(blank_only, *font, wide), Rows{""}) << int(separator);
    }
}

}  // namespace
}  // namespace kelmiro
