// Reading JSON text back with Python's json module, strictly: the text must be one line
// of printable ASCII holding one value, without NaN or Infinity. A test asks for an
// expression over the parsed value v and gets it back as JSON text (non-ASCII kept as
// UTF-8 unless ensure_ascii), or an exception when Python rejects the text.
#pragma once

#include <string>

namespace kelmiro {

std::string python_json(const std::string& json_text, const std::string& expression = "v",
                        bool ensure_ascii = false);

}  // namespace kelmiro
