// The console on Linux (and every POSIX system): the program's own standard streams,
// which already carry UTF-8 wherever they lead; see console.hpp.
#include "system/console.hpp"

#include <iostream>

namespace kelmiro {

std::ostream& console_out() { return std::cout; }
std::ostream& console_err() { return std::cerr; }

bool console_err_reachable() { return true; }

void connect_c_stderr() {}

}  // namespace kelmiro
