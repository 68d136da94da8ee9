// The local calendar time of a moment, through the system's thread-safe call: one file
// per platform (local_time_posix.cpp, also the browser's; local_time_windows.cpp).
#pragma once

#include <ctime>

namespace kelmiro {

std::tm local_calendar(std::time_t seconds);

}  // namespace kelmiro
