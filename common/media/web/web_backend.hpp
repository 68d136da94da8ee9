// The browser build's platform layer: the page's canvas as the screen, DOM input
// through Emscripten's html5.h turned into media::Event, canvas fonts and picture
// files of the program's file system. Browser build only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/backend.hpp"

namespace media {

class CanvasScreen;

class WebBackend : public Backend {
public:
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    void start() override;
    Screen& open_window(int width, int height, bool resizable) override;
    void set_caption(const std::string& caption) override;
    // The browser's animation frames pace the loop; this clock never waits.
    std::unique_ptr<FrameClock> make_clock() override;
    std::vector<Event> poll_events() override;
    void shutdown() override;

    std::unique_ptr<Font> open_font_file(const std::string& path, int size) override;
    std::unique_ptr<Font> open_installed_font(const std::string& family_key, int size) override;
    std::unique_ptr<Font> open_builtin_font(int size) override;

    std::optional<Image> load_image(const std::string& path) override;

    // Adds an event, from the DOM listeners or from outside them (the page being closed),
    // and tells the loop, which may be asleep, that a frame is needed.
    void push_event(const Event& event) {
        queue_.push_back(event);
        if (on_event_) on_event_();
    }
    void set_on_event(std::function<void()> wake) { on_event_ = std::move(wake); }
    // Screen size in pixels, for mapping CSS positions; zero before open_window.
    Size screen_size() const { return screen_size_; }

private:
    bool listening_ = false;
    Size screen_size_;
    std::unique_ptr<CanvasScreen> screen_;
    std::vector<Event> queue_;
    std::function<void()> on_event_;
};

}  // namespace media
