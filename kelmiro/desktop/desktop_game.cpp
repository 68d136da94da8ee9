#include "desktop/desktop_game.hpp"

#include "records/answer_log.hpp"
#include "game.hpp"
#include "media/sdl/sdl_sound_player.hpp"
#include "players/player_screens.hpp"
#include "senses/read_aloud.hpp"
#include "senses/sense_rows.hpp"
#include "household/sense_settings.hpp"
#include "senses/sound_cues.hpp"

namespace kelmiro {

std::unique_ptr<ChoiceGame> make_desktop_game(media::Backend& backend, EngineOptions options) {
    auto game = std::make_unique<Game>(backend, std::move(options));
    PlayerScreens* screens = attach_player_screens(*game);
    // The settings of whoever plays live beside their session file (the guest's too).
    auto senses = std::make_shared<SenseSettingsKeeper>([g = game.get()] { return g->session_logger->log_dir; });
    // Opened once the window is there; a device that fails leaves a silent player. The
    // sounds are made once the first frame is shown, which then comes sooner.
    auto cues = std::make_unique<SoundCues>(std::make_unique<media::SdlSoundPlayer>(GAME_SOUND_RATE),
                                            [senses] { return senses->current(); },
                                            SoundCues::Making::AfterFirstFrame);
    auto reader = attach_read_aloud(*game, [senses] { return senses->current(); });
    SoundCues& sounds = game->attach(std::move(cues));
    // After the cues: an answer's sound is asked for before its row goes to disk.
    attach_answer_log(*game, [senses] { return senses->current().reading_on; });
    // The rows go where the players' settings are; without a session folder there are none.
    if (screens)
        screens->settings().add_section(
            sense_section(senses, [&sounds, reader](const SenseSettings& now) {
                sounds.preview(now);
                // Turned off, reading stops at once.
                reader->follow_settings();
            }));
    return game;
}

}  // namespace kelmiro
