// The desktop platform layer on SDL2, SDL2_ttf and SDL2_image: one window whose
// surface is drawn through the project's own PixelScreen, events translated into
// media::Event, a drift-free frame clock, fonts and picture files.
// Only this directory includes SDL headers; this header forward-declares what it needs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/backend.hpp"
#include "media/geometry.hpp"

struct SDL_Window;

namespace media {

class WindowScreen;
class DamageScreen;

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    void start() override;
    Screen& open_window(int width, int height, bool resizable) override;
    void set_caption(const std::string& caption) override;
    std::unique_ptr<FrameClock> make_clock() override;
    std::vector<Event> poll_events() override;
    void shutdown() override;

    std::unique_ptr<Font> open_font_file(const std::string& path, int size) override;
    std::unique_ptr<Font> open_installed_font(const std::string& family_key, int size) override;
    std::unique_ptr<Font> open_builtin_font(int size) override;

    std::optional<Image> load_image(const std::string& path) override;

    void start_text_input(const Rect& where) override;
    void stop_text_input() override;

    // The open window, or nullptr before open_window and after shutdown.
    SDL_Window* window() const { return window_; }
    // What the game draws on: it records each frame and draws and shows only what changed.
    DamageScreen& damage_screen() { return *damage_; }
    // The window's pixels as last shown.
    WindowScreen& window_screen() { return *screen_; }

private:
    bool fonts_started_ = false;
    SDL_Window* window_ = nullptr;
    // Both outlive the window: the game keeps a reference to them until the end.
    std::unique_ptr<WindowScreen> screen_;
    std::unique_ptr<DamageScreen> damage_;
};

// Size of the desktop's current display mode (display 0). Starts SDL's video subsystem
// when it is not running yet; nothing when that or the query fails.
std::optional<Size> query_display_size();

}  // namespace media
