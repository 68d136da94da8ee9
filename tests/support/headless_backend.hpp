// A backend for tests: the window is an in-memory screen, events are whatever the test
// queued, the clock never sleeps, and fonts are the real SDL2_ttf fonts of the SDL backend.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/backend.hpp"
#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"

namespace kelmiro {

// Counts presented frames so a test can tell that a frame was drawn; a test that must
// look at something at the moment a frame is shown sets on_present.
class CountingScreen : public media::SoftwareScreen {
public:
    using SoftwareScreen::SoftwareScreen;
    void present() override {
        ++presents;
        if (on_present) on_present();
    }
    int presents = 0;
    std::function<void()> on_present;
};

class HeadlessBackend : public media::Backend {
public:
    void start() override;
    media::Screen& open_window(int width, int height, bool resizable) override;
    void set_caption(const std::string& text) override { caption = text; }
    std::unique_ptr<media::FrameClock> make_clock() override;
    std::vector<media::Event> poll_events() override;
    void shutdown() override { ++shutdowns; }

    std::unique_ptr<media::Font> open_font_file(const std::string& path, int size) override;
    std::unique_ptr<media::Font> open_installed_font(const std::string& family_key, int size) override;
    std::unique_ptr<media::Font> open_builtin_font(int size) override;
    std::optional<media::Image> load_image(const std::string& path) override;

    // Events handed out by the next poll_events(), oldest first.
    void queue(std::vector<media::Event> events);
    CountingScreen& window() { return *screen_; }

    int starts = 0;
    int shutdowns = 0;
    int polls = 0;
    std::vector<int> ticks;  // the fps of every tick, in order
    std::vector<int> rests;  // the longest wait of every rest, in order
    std::string caption;
    bool resizable = false;
    media::Size window_size;

private:
    media::SdlBackend fonts_;
    std::unique_ptr<CountingScreen> screen_;
    std::vector<media::Event> queued_;
};

}  // namespace kelmiro
