// A table of texts by key, the shape of every table of texts a screen shows, and its
// look-up at compile time, so that a misspelt key is a build error, not a wrong word.
// Plain C++: no platform.
#pragma once

#include <cstddef>
#include <string_view>

namespace kelmiro {

struct KeyedText {
    std::string_view key;
    const char* text;
};

// The place of the row under `key`, or N when the table has none. By index rather than by
// pointer: GCC's undefined-behaviour sanitizer makes a pointer test no constant expression.
template <std::size_t N>
constexpr std::size_t text_index(const KeyedText (&table)[N], std::string_view key) {
    for (std::size_t i = 0; i < N; ++i)
        if (table[i].key == key) return i;
    return N;
}

// The row under `key`, or none.
template <std::size_t N>
constexpr const KeyedText* find_text(const KeyedText (&table)[N], std::string_view key) {
    const std::size_t i = text_index(table, key);
    return i == N ? nullptr : &table[i];
}

// The text under `key`; a key the table lacks does not compile.
template <std::size_t N>
consteval const char* text_under(const KeyedText (&table)[N], std::string_view key) {
    const std::size_t i = text_index(table, key);
    if (i == N) throw "no text under this key";
    return table[i].text;
}

}  // namespace kelmiro
