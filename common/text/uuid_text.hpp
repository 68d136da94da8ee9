// A UUID's usual text, as device files, the tablet's ZIP and the centre's tables hold it.
#pragma once

#include <string_view>

namespace kelmiro {

// 8-4-4-4-12 lower-case hexadecimal digits (what crypto.randomUUID and our own make).
bool is_uuid(std::string_view text);

}  // namespace kelmiro
