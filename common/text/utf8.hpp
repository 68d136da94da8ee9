// UTF-8 for every text of the game: decoding one character, encoding one, the prefix
// of a byte stream that ends on a whole character, and the one rule of what counts as
// white space when a text is split into words. Pure: no SDL, no browser, no system calls.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelmiro::utf8 {

inline constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    char32_t code_point;  // REPLACEMENT when not valid
    std::size_t length;   // bytes taken: 1 when not valid, so that nothing is skipped
    bool valid;
};

// The character at text[pos] (pos < text.size()). Valid is only the shortest form of a
// scalar value with all its bytes present: an overlong form, a surrogate, anything above
// U+10FFFF, a stray continuation byte or a cut-off sequence is one invalid byte. An
// overlong blank therefore never splits a word, and a JSON text never carries a lone
// surrogate.
Decoded decode(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a scalar value (not a surrogate, at most U+10FFFF).
void append(std::string& out, char32_t code_point);

// Length of the longest prefix of `text` that does not end inside a character: only a
// last lead byte (C0 to FF) followed by fewer continuation bytes than its high bits
// announce is held back, for more bytes to complete it. Invalid bytes elsewhere count
// as whole, so a stream of them is never held up.
std::size_t whole_characters_length(std::string_view text);

// White space is the Unicode White_Space characters and the four information
// separators U+001C to U+001F: the set Python's str.split() breaks at.
bool is_white_space(char32_t code_point);

// The words of a text: the non-empty pieces between runs of white space, in order.
// Invalid bytes belong to the word they stand in.
std::vector<std::string_view> split_words(std::string_view text);

}  // namespace kelmiro::utf8
