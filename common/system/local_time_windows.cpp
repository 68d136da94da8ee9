// local_time.hpp on Windows, whose C runtime has localtime_s in place of localtime_r.
#include "system/local_time.hpp"

namespace kelmiro {

std::tm local_calendar(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace kelmiro
