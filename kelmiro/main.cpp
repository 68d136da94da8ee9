// The program's entry. The desktop build measures the display (which starts SDL2)
// before anything else, then runs this game on the SDL backend. The browser build
// runs the browser loop instead (web/web_entry).
#ifdef __EMSCRIPTEN__
#include "web/web_entry.hpp"

int main() {
    kelmiro::start_web();
    return 0;
}
#else
#include <iostream>
#include <memory>

#include "constants.hpp"
#include "entry.hpp"
#include "game.hpp"
#include "media/sdl/sdl_backend.hpp"

namespace kelmiro {
namespace {

int desktop_main() {
    load_settings(media::query_display_size());
    media::SdlBackend backend;
    return run_desktop(
        backend, [](media::Backend& b) { return std::make_unique<Game>(b); }, std::cout, std::cerr);
}

}  // namespace
}  // namespace kelmiro

int main() { return kelmiro::desktop_main(); }
#endif
