// Where a desktop program's messages go: its standard output and error as UTF-8 text,
// whatever the system does with them. One file per platform, picked by CMake:
// console_posix.cpp (the standard streams as they are) and console_windows.cpp (the
// windowed program, which has no console of its own, writes to the one it was started
// from). No SDL.
#pragma once

#include <iosfwd>

namespace kelmiro {

std::ostream& console_out();
std::ostream& console_err();

// Whether console_err() reaches anybody (a pipe, a file, a console); on Windows not when
// the program was started from Explorer or the Start menu.
bool console_err_reachable();

// Makes the C runtime's stderr, which the session log reports on, reach the console too:
// on Windows it points at the parent's console when the program was started from one
// without a redirection (a windowed program has no stderr of its own); elsewhere it is
// the program's own already and nothing is done.
void connect_c_stderr();

}  // namespace kelmiro
