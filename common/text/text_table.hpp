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

// The row under `key`, or none.
template <std::size_t N>
constexpr const KeyedText* find_text(const KeyedText (&table)[N], std::string_view key) {
    for (const KeyedText& entry : table)
        if (entry.key == key) return &entry;
    return nullptr;
}

// The text under `key`; a key the table lacks does not compile.
template <std::size_t N>
consteval const char* text_under(const KeyedText (&table)[N], std::string_view key) {
    const KeyedText* found = find_text(table, key);
    if (found == nullptr) throw "no text under this key";
    return found->text;
}

}  // namespace kelmiro
