// The desktop game's sounds where the machine has no audio device, as the Windows build
// meets it under Wine: a driver that is not there leaves a game that plays on in
// silence and says so in one line on standard error; SDL's dummy device opens and
// takes sounds as any device would.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "choice_engine.hpp"
#include "desktop/desktop_game.hpp"
#include "levels.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_sound_player.hpp"
#include "senses/sound_cues.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

void set_audio_driver(const char* name) {
#ifdef _WIN32
    _putenv_s("SDL_AUDIODRIVER", name);
#else
    setenv("SDL_AUDIODRIVER", name, 1);
#endif
}

// A session folder of its own below the system's temporary folder.
struct Folder {
    Folder() : path(fs::temp_directory_path() / ("kelmiro-sound-" + std::to_string(std::random_device{}()))) {
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

int sound_lines(const std::string& err) {
    int n = 0;
    for (std::size_t at = err.find("sound:"); at != std::string::npos; at = err.find("sound:", at + 1)) ++n;
    return n;
}

TEST(WindowsSound, NoAudioDriverOneLineAndTheGamePlaysOn) {
    Folder folder;
    set_audio_driver("no-such-driver");
    testing::internal::CaptureStderr();
    {
        media::SdlBackend backend;
        EngineOptions options;
        options.session_dir = folder.path;
        auto game = make_desktop_game(backend, options);
        auto* cues = game->find_extension<SoundCues>();
        ASSERT_NE(cues, nullptr);
        EXPECT_FALSE(dynamic_cast<media::SdlSoundPlayer&>(cues->player()).is_open());
        // Start, answer, let the feedback run out: the game goes on to the next question.
        game->handle_events({media::Event::key_down(media::Key::Space)});
        game->update();
        game->handle_events({media::Event::key_down(media::Key::Return)});
        game->update();
        EXPECT_EQ(game->state, State::feedback);
        for (int i = 0; i < 200 && game->state == State::feedback; ++i) game->update();
        EXPECT_EQ(game->state, State::playing);
        EXPECT_EQ(game->level_manager->get_level_info().question, 2);
        // A second device asked for in the same run says nothing more.
        media::SdlSoundPlayer again(48000);
        EXPECT_FALSE(again.is_open());
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sound_lines(err), 1) << err;
    EXPECT_NE(err.find("sound: no audio device ("), std::string::npos) << err;
}

TEST(WindowsSound, TheDummyDeviceOpensAndTakesTheSounds) {
    set_audio_driver("dummy");
    media::SdlSoundPlayer player(48000);
    ASSERT_TRUE(player.is_open());
    EXPECT_EQ(player.sample_rate(), 48000);
    EXPECT_EQ(player.buffer_samples(), 480);
    const int id = player.add_sound(std::vector<float>(4800, 0.1f));
    EXPECT_EQ(id, 0);
    player.play(id, 0.5f);
    player.stop_all();
}

}  // namespace
}  // namespace kelmiro
