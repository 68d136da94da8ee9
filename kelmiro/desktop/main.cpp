// The desktop program's entry: it measures the display (which starts SDL2) before
// anything else, then runs this game on the SDL backend, with its players' screens,
// sounds and reading aloud. Its messages go to the console (console.hpp), which on
// Windows, where the program has no console of its own, is the one it was started from.
#include <memory>

#include "system/console.hpp"
#include "constants.hpp"
#include "entry.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "desktop/desktop_game.hpp"

namespace kelmiro {
namespace {

int desktop_main() {
    load_settings(media::query_display_size());
    media::SdlBackend backend;
    connect_c_stderr();
    return run_desktop(
        backend, [](media::Backend& b) { return make_desktop_game(b); }, console_out(), console_err());
}

}  // namespace
}  // namespace kelmiro

int main() { return kelmiro::desktop_main(); }
