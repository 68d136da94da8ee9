// See utf8.hpp.
#include "text/utf8.hpp"

#include <cassert>

namespace kelmiro::utf8 {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

}  // namespace

// The lead byte sets the length and the first bits, the continuation bytes add the rest, and the
// finished code point is checked last. Each failure returns length 1, so the caller tries again at
// the very next byte.
Decoded decode(std::string_view text, std::size_t pos) {
    assert(pos < text.size() && "decode past the end of the text");
    constexpr Decoded INVALID{REPLACEMENT, 1, false};
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    // The lowest code point that needs this many bytes; anything below it is an overlong form.
    char32_t smallest = 0;
    if ((lead & 0xE0u) == 0xC0u) {
        length = 2, cp = lead & 0x1Fu, smallest = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        length = 3, cp = lead & 0x0Fu, smallest = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        length = 4, cp = lead & 0x07u, smallest = 0x10000;
    } else {
        // Reached by a continuation byte with no lead before it, and by F8 to FF.
        return INVALID;
    }
    // Must come before the loop, which reads length - 1 bytes after the lead without checking the
    // end.
    if (text.size() - pos < length) return INVALID;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if (!is_continuation(next)) return INVALID;
        // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (next & 0x3Fu);
    }
    // C0 A0, for example, decodes to 0x20, below the 0x80 that two bytes start at, and is refused.
    if (cp < smallest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return INVALID;
    return {cp, length, true};
}

void append(std::string& out, char32_t cp) {
    assert(cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && "only scalar values have a UTF-8 form");
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        // The lead takes the bits above the low six: U+00E9 becomes C3 A9.
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t whole_characters_length(std::string_view text) {
    const std::size_t end = text.size();
    std::size_t back = 0;
    while (back < 4 && back < end && is_continuation(static_cast<unsigned char>(text[end - 1 - back]))) ++back;
    // Empty, or nothing but continuation bytes: there is no lead to wait for.
    if (back == end) return end;
    const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
    // F8 to FF start no valid sequence, but wait like a four-byte lead all the same.
    const std::size_t announced = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // For "a" E2 82, back is 1 and three bytes are announced, so only the "a" is returned. After
    // four continuation bytes no lead can want more.
    return back + 1 < announced ? end - 1 - back : end;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// The pieces are views into the caller's text, which must outlive them.
std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    // npos means that no word is open.
    std::size_t word_start = std::string_view::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode(text, pos);
        const bool blank = d.valid && is_white_space(d.code_point);
        if (blank && word_start != std::string_view::npos) {
            words.push_back(text.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (!blank && word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos += d.length;
    }
    // A word that runs to the end has no blank after it to close it.
    if (word_start != std::string_view::npos) words.push_back(text.substr(word_start));
    return words;
}

}  // namespace kelmiro::utf8
