// What one build's platform layer offers the portable game: window, events, frame
// clock, fonts and picture files. Exactly one implementation is linked per build
// (SDL2 on the desktop, the browser's canvas and DOM on the web); tests use a
// headless one over an in-memory screen.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events.hpp"
#include "font.hpp"
#include "image.hpp"
#include "screen.hpp"

namespace media {

// Paces the frame loop; tick() waits until the next frame is due. rest() ends a frame
// after which nothing is due until input comes: it waits for input, at most longest_ms,
// and the frames are counted afresh after it. A clock that cannot wait for input waits
// one frame.
class FrameClock {
public:
    virtual ~FrameClock() = default;
    virtual void tick(int fps) = 0;
    virtual void rest(int fps, int longest_ms) {
        (void)longest_ms;
        tick(fps);
    }
};

class Backend {
public:
    virtual ~Backend() = default;

    // Starts video and fonts; starting what already runs is harmless.
    virtual void start() = 0;
    // Opens the one window; its surface lives until shutdown().
    virtual Screen& open_window(int width, int height, bool resizable) = 0;
    virtual void set_caption(const std::string& caption) = 0;
    virtual std::unique_ptr<FrameClock> make_clock() = 0;
    // Takes every pending event off the queue, oldest first.
    virtual std::vector<Event> poll_events() = 0;
    // Idempotent: a second call does nothing.
    virtual void shutdown() = 0;

    // Font sources, tried in this order by load_ui_font; each returns nullptr on any failure.
    virtual std::unique_ptr<Font> open_font_file(const std::string& path, int size) = 0;
    // family_key: lower-cased family name with everything but letters and digits removed.
    virtual std::unique_ptr<Font> open_installed_font(const std::string& family_key, int size) = 0;
    // Never fails: a font built into the program that shows Korean.
    virtual std::unique_ptr<Font> open_builtin_font(int size) = 0;

    // A picture file with per-pixel transparency, or nothing on any failure.
    virtual std::optional<Image> load_image(const std::string& path) = 0;

    // Typed text (TextInput, TextEditing events) while a text field of the game's own is
    // open; `where` is the field in screen pixels, so that an input method puts its
    // window beside it. A backend without typing of its own does nothing.
    virtual void start_text_input(const Rect& where) { (void)where; }
    virtual void stop_text_input() {}
};

}  // namespace media
