// The desktop program's entry: it measures the display (which starts SDL2) before
// anything else, then runs this game on the SDL backend. On Windows the program has no
// console of its own and writes to the one it was started from (windows_console).
#include <iostream>
#include <memory>

#include "constants.hpp"
#include "entry.hpp"
#include "game.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_sound_player.hpp"
#include "sense_settings.hpp"
#include "sound_cues.hpp"
#ifdef _WIN32
#include "desktop/windows_console.hpp"
#endif

namespace kelmiro {
namespace {

// The game with its window open, then the audio device beside it; the sounds follow
// the guest's settings, kept in the session folder.
std::unique_ptr<ChoiceGame> make_desktop_game(media::Backend& backend) {
    auto game = std::make_unique<Game>(backend);
    auto settings = std::make_shared<SenseSettings>(load_sense_settings(game->session_logger->log_dir));
    game->observers.push_back(std::make_unique<SoundCues>(std::make_unique<media::SdlSoundPlayer>(GAME_SOUND_RATE),
                                                          [settings] { return *settings; }));
    return game;
}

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
    return run_desktop(backend, make_desktop_game, out, err);
}

}  // namespace
}  // namespace kelmiro

int main() { return kelmiro::desktop_main(); }
