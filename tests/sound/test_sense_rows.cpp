// The settings screen's rows "소리" and "읽어 주기" on the desktop game as the program
// makes it (real SDL window and events, SDL's disk driver as its audio device): what the
// rows say, what a press by mouse, touch or keys changes and keeps in the player's
// folder, and the sound that lets the player hear the volume just chosen.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "desktop/desktop_game.hpp"
#include "disk_audio_tap.hpp"
#include "files.hpp"
#include "game_driver.hpp"
#include "household/sense_settings.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "players/player_screens.hpp"
#include "sdl_events.hpp"
#include "senses/game_sounds.hpp"
#include "senses/sense_rows.hpp"
#include "spectrum.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using Page = PlayerScreens::Page;

// The peak of each run of sound, runs apart by more than 0.1 s of silence.
std::vector<double> burst_peaks(const std::vector<float>& s, int rate) {
    std::vector<double> peaks;
    std::size_t last = 0;
    bool in_burst = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0.0f) continue;
        if (!in_burst || i - last > static_cast<std::size_t>(rate / 10)) peaks.push_back(0.0);
        in_burst = true;
        last = i;
        peaks.back() = std::max(peaks.back(), static_cast<double>(std::abs(s[i])));
    }
    return peaks;
}

class SenseRows : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        game = make_desktop_game(backend, scene_options(sessions()));
        layer = game->find_extension<PlayerScreens>();
        ASSERT_NE(layer, nullptr);
        frame();
    }
    fs::path sessions() const { return dir.path() / "sessions"; }
    void frame() { game->run_frame(); }
    void send(SDL_Event e) {
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        frame();
    }
    void key(SDL_Keycode sym) { send(key_event(sym)); }
    void click(media::Point at) { send(click_event(at)); }
    void touch(media::Point at) { send(finger_event(at, {SCREEN_WIDTH, SCREEN_HEIGHT})); }
    // The labels of the rows of the sense section, in order.
    std::vector<std::string> sense_labels() const {
        std::vector<std::string> labels;
        bool in_section = false;
        for (const Control& c : layer->controls().items()) {
            if (c.inert && c.label == SENSE_HEADING) in_section = true;
            else if (in_section && c.inert) labels.push_back(c.label);
        }
        return labels;
    }
    // The button `action` of the row whose label starts with `row`.
    const Control& button(const std::string& row, const std::string& action) const {
        bool in_row = false;
        for (const Control& c : layer->controls().items()) {
            if (c.inert) in_row = c.label.rfind(row, 0) == 0;
            else if (in_row && c.label == action) return c;
        }
        throw std::runtime_error("no button " + action + " in the row " + row);
    }
    // Frames for a sound to play out (0.8 s at most).
    void let_it_sound() {
        for (int i = 0; i < 60; ++i) frame();
    }

    TempDir dir;
    DiskAudioTap tap{dir.path()};
    media::SdlBackend backend;
    std::unique_ptr<ChoiceGame> game;
    PlayerScreens* layer = nullptr;
};

TEST_F(SenseRows, RowsSayWhatIsSetAndPressesChangeKeepAndLetTheVolumeBeHeard) {
    key(SDLK_s);  // the settings from the start screen
    ASSERT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(sense_labels(), (std::vector<std::string>{"소리: 켜짐, 크기 보통", "읽어 주기: 꺼짐, 빠르기 보통"}));
    EXPECT_EQ(layer->settings().page_count(), 1) << "the rows spill onto a second page";
    // Each label fits beside its five buttons, and the buttons stay on the screen.
    for (const Control& c : layer->controls().items()) {
        if (c.inert) {
            EXPECT_GE(c.rect.width, game->ui_renderer->font_small->size(c.label).width) << c.label;
        }
        EXPECT_GE(c.rect.x, 0) << c.label;
        EXPECT_LE(c.rect.right(), SCREEN_WIDTH) << c.label;
    }

    struct Step {
        std::string row, action;
        const char* how;  // "click", "touch" or "keys"
        std::vector<std::string> labels;
        SenseSettings kept;
    };
    const Step steps[] = {
        {"소리", "크게", "click", {"소리: 켜짐, 크기 크게", "읽어 주기: 꺼짐, 빠르기 보통"}, {true, 3, false, 2}},
        {"소리", "작게", "touch", {"소리: 켜짐, 크기 작게", "읽어 주기: 꺼짐, 빠르기 보통"}, {true, 1, false, 2}},
        {"소리", "끄기", "click", {"소리: 꺼짐, 크기 작게", "읽어 주기: 꺼짐, 빠르기 보통"}, {false, 1, false, 2}},
        {"읽어 주기", "켜기", "keys", {"소리: 꺼짐, 크기 작게", "읽어 주기: 켜짐, 빠르기 보통"}, {false, 1, true, 2}},
        {"읽어 주기", "빠르게", "touch", {"소리: 꺼짐, 크기 작게", "읽어 주기: 켜짐, 빠르기 빠르게"}, {false, 1, true, 3}},
        {"소리", "켜기", "keys", {"소리: 켜짐, 크기 작게", "읽어 주기: 켜짐, 빠르기 빠르게"}, {true, 1, true, 3}},
        {"소리", "보통", "click", {"소리: 켜짐, 크기 보통", "읽어 주기: 켜짐, 빠르기 빠르게"}, {true, 2, true, 3}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row + " " + step.action + " by " + step.how);
        const Control& target = button(step.row, step.action);
        if (std::string(step.how) == "click") {
            click(target.rect.center());
        } else if (std::string(step.how) == "touch") {
            touch(target.rect.center());
        } else {
            // Arrows from wherever the focus is until it reaches the button, then Enter.
            const auto& items = layer->controls().items();
            const std::string wanted = target.label;
            const media::Rect wanted_rect = target.rect;
            for (int i = 0; i < 40; ++i) {
                const auto focus = layer->controls().focus();
                if (focus && items[static_cast<std::size_t>(*focus)].rect == wanted_rect) break;
                const media::Rect at = focus ? items[static_cast<std::size_t>(*focus)].rect : media::Rect{};
                key(!focus || at.y < wanted_rect.y ? SDLK_DOWN : at.y > wanted_rect.y ? SDLK_UP
                    : at.x < wanted_rect.x ? SDLK_RIGHT : SDLK_LEFT);
            }
            const auto focus = layer->controls().focus();
            ASSERT_TRUE(focus && layer->controls().items()[static_cast<std::size_t>(*focus)].label == wanted);
            key(SDLK_RETURN);
        }
        EXPECT_EQ(sense_labels(), step.labels);
        EXPECT_EQ(read_bytes(sessions() / "settings.txt"), sense_settings_text(step.kept));
        let_it_sound();
    }
    game.reset();  // the device closes with the game

    // The right answer's sound at each volume chosen with sound on, and nothing else:
    // loud, soft, (sound off, the reading changed: silent), soft again, the middle step.
    const double made = peak_of(make_game_sound(GameSound::Right, GAME_SOUND_RATE));
    const std::vector<double> peaks = burst_peaks(DiskAudioTap::joined(tap.finish()), GAME_SOUND_RATE);
    ASSERT_EQ(peaks.size(), 4u);
    const int steps_heard[] = {3, 1, 1, 2};
    for (std::size_t i = 0; i < peaks.size(); ++i)
        EXPECT_NEAR(decibels(peaks[i]), decibels(made * volume_gain(steps_heard[i])), 0.3) << i;
}

TEST_F(SenseRows, APlayersSettingsAreTheirOwnAndTheGuestKeepsTheirs) {
    ASSERT_TRUE(save_sense_settings(sessions(), SenseSettings{true, 1, false, 2}));
    key(SDLK_s);
    EXPECT_EQ(sense_labels()[0], "소리: 켜짐, 크기 작게");
    // A new player from the settings' own row, named by typing.
    click(button(PlayerScreens::NEW_PLAYER, "추가").rect.center());
    ASSERT_EQ(layer->page(), Page::name_entry);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strncpy(text.text.text, "김영희", sizeof text.text.text - 1);
    send(text);
    key(SDLK_RETURN);
    ASSERT_EQ(layer->page(), Page::settings);
    ASSERT_EQ(layer->store().list().size(), 1u);
    const int id = layer->store().list()[0].id;
    // Picked on the chooser, the player plays with their own (still default) settings.
    key(SDLK_ESCAPE);
    ASSERT_EQ(layer->page(), Page::game);
    click(std::find_if(layer->controls().items().begin(), layer->controls().items().end(), [](const Control& c) {
              return c.label == PlayerScreens::CHANGE_PLAYER;
          })->rect.center());
    ASSERT_EQ(layer->page(), Page::chooser);
    const auto& items = layer->controls().items();
    const auto player = std::find_if(items.begin(), items.end(), [](const Control& c) { return c.label == "김영희"; });
    ASSERT_NE(player, items.end());
    click(player->rect.center());
    ASSERT_TRUE(layer->current().has_value());
    key(SDLK_s);
    ASSERT_EQ(layer->page(), Page::settings);
    EXPECT_EQ(sense_labels()[0], "소리: 켜짐, 크기 보통");
    click(button("읽어 주기", "켜기").rect.center());
    EXPECT_EQ(read_bytes(layer->store().dir_of(id) / "settings.txt"), sense_settings_text({true, 2, true, 2}));
    EXPECT_EQ(load_sense_settings(sessions()), (SenseSettings{true, 1, false, 2})) << "the guest's changed too";
}

}  // namespace
}  // namespace kelmiro
