#include "desktop/desktop_game.hpp"

#include "game.hpp"
#include "media/sdl/sdl_sound_player.hpp"
#include "sense_settings.hpp"
#include "sound_cues.hpp"

namespace kelmiro {

std::unique_ptr<ChoiceGame> make_desktop_game(media::Backend& backend, EngineOptions options) {
    auto game = std::make_unique<Game>(backend, std::move(options));
    // The guest's settings live in the session folder.
    auto settings = std::make_shared<SenseSettings>(load_sense_settings(game->session_logger->log_dir));
    // Opened once the window is there; a device that fails leaves a silent player.
    game->observers.push_back(std::make_unique<SoundCues>(std::make_unique<media::SdlSoundPlayer>(GAME_SOUND_RATE),
                                                          [settings] { return *settings; }));
    return game;
}

}  // namespace kelmiro
