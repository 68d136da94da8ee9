// The desktop program's entry: it measures the display (which starts SDL2) before
// anything else, then runs this game on the SDL backend, with its players' screens,
// sounds and reading aloud. On Windows the program has no console of its own and writes
// to the one it was started from (windows_console).
#include <iostream>
#include <memory>

#include "constants.hpp"
#include "entry.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "desktop/desktop_game.hpp"
#ifdef _WIN32
#include "desktop/windows_console.hpp"
#endif

namespace kelmiro {
namespace {

int desktop_main() {
    load_settings(media::query_display_size());
    media::SdlBackend backend;
#ifdef _WIN32
    connect_c_stderr();
    std::ostream& out = console_out();
    std::ostream& err = console_err();
#else
    std::ostream& out = std::cout;
    std::ostream& err = std::cerr;
#endif
    return run_desktop(
        backend, [](media::Backend& b) { return make_desktop_game(b); }, out, err);
}

}  // namespace
}  // namespace kelmiro

int main() { return kelmiro::desktop_main(); }
