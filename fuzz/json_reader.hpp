// A strict reader of the one-line JSON text the overlay hands the page, for the fuzzers:
// it accepts exactly the layout the encoder promises (", " between items, ": " after
// keys, no other white space, only ASCII) and gives back the value with its strings
// decoded to UTF-8. Kept apart from the encoder so that it checks it rather than echoes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/json_text.hpp"

namespace kelmiro::fuzz {

struct ReadResult {
    std::optional<JsonValue> value;  // none when the text is not as promised
    std::string error;               // why, with the offset
};

ReadResult read_json(std::string_view text);

// What the encoder promises to make of arbitrary bytes: each maximal well-formed UTF-8
// sequence of a scalar value is kept, and every byte that does not begin one becomes
// U+FFFD on its own. Written from the Unicode table of well-formed byte sequences.
std::string expected_text(std::string_view bytes);

}  // namespace kelmiro::fuzz
