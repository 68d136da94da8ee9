// Standard output and error of the Windows program, which is built as a windowed
// program (no console of its own): the console it was started from, written in UTF-16
// so that Korean reads right, or the raw UTF-8 bytes where the output is a pipe or a
// file. Windows only; no SDL.
#pragma once

#include <iosfwd>

namespace kelmiro {

std::ostream& console_out();
std::ostream& console_err();

// Whether console_err() reaches anybody (a pipe, a file, a console); not when the program
// was started from Explorer or the Start menu.
bool console_err_reachable();

// Points the C runtime's stderr, which the session log reports on, at the parent's
// console when the program was started from one without a redirection; a windowed
// program has no stderr of its own.
void connect_c_stderr();

}  // namespace kelmiro
