// local_time.hpp on POSIX systems and in the browser build.
#include "system/local_time.hpp"

namespace kelmiro {

std::tm local_calendar(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace kelmiro
