// The desktop program's entry: it measures the display (which starts SDL2) before
// anything else, then runs this game on the SDL backend, with its sounds. On Windows the program has no
// console of its own and writes to the one it was started from (windows_console).
#include <iostream>
#include <memory>

#include "constants.hpp"
#include "entry.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "desktop/desktop_game.hpp"
#include "read_aloud.hpp"
#include "sense_settings.hpp"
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
    const auto make_game = [](media::Backend& b) {
        auto game = make_desktop_game(b);
        // The guest's settings live in the session folder.
        attach_read_aloud(*game, load_sense_settings(game->session_logger->log_dir));
        return game;
    };
    return run_desktop(backend, make_game, out, err);
}

}  // namespace
}  // namespace kelmiro

int main() { return kelmiro::desktop_main(); }
