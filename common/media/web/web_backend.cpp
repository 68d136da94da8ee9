// DOM listeners (html5.h) feed a queue that poll_events() empties once per frame;
// the listeners only record, so every event is handled inside the game's frame.
#include "media/web/web_backend.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include "media/web/canvas_font.hpp"
#include "media/web/canvas_screen.hpp"
#include "media/web/dom_input.hpp"
#include "media/web/image_file.hpp"

namespace media {

namespace {

constexpr const char* CANVAS = "#canvas";

class AnimationFrameClock : public FrameClock {
public:
    void tick(int) override {}
};

// clang-format off
EM_JS(void, kel_set_title, (const char* text), { document.title = UTF8ToString(text); });
EM_JS(double, kel_canvas_css_width, (), {
    var c = document.getElementById('canvas');
    return c ? c.getBoundingClientRect().width : 0;
});
EM_JS(double, kel_canvas_css_height, (), {
    var c = document.getElementById('canvas');
    return c ? c.getBoundingClientRect().height : 0;
});
// clang-format on

Point canvas_point(const WebBackend& backend, long target_x, long target_y) {
    return css_to_screen(static_cast<double>(target_x), static_cast<double>(target_y), kel_canvas_css_width(),
                         kel_canvas_css_height(), backend.screen_size());
}

EM_BOOL on_key_down(int, const EmscriptenKeyboardEvent* e, void* user) {
    auto* backend = static_cast<WebBackend*>(user);
    const Key key = key_from_dom(e->code, e->key);
    backend->push_event(Event::key_down(key, e->repeat != 0));
    // The game's keys must not scroll the page; browser shortcuts with modifiers stay the browser's.
    return key != Key::Unknown && !e->ctrlKey && !e->metaKey && !e->altKey;
}

EM_BOOL on_mouse_down(int, const EmscriptenMouseEvent* e, void* user) {
    auto* backend = static_cast<WebBackend*>(user);
    const Point p = canvas_point(*backend, e->targetX, e->targetY);
    // DOM buttons count from 0 (left, middle, right); the game's from 1.
    backend->push_event(Event::mouse_down(p.x, p.y, e->button + 1));
    return EM_FALSE;
}

EM_BOOL on_touch_start(int, const EmscriptenTouchEvent* e, void* user) {
    auto* backend = static_cast<WebBackend*>(user);
    const double w = kel_canvas_css_width(), h = kel_canvas_css_height();
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        if (!t.isChanged) continue;
        const double nx = w > 0 ? t.targetX / w : 0, ny = h > 0 ? t.targetY / h : 0;
        backend->push_event(Event::finger_down(nx, ny));
    }
    // Cancelling the touch stops the browser from sending the mouse press it would
    // make of the same tap: one tap is one press.
    return EM_TRUE;
}

EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void* user) {
    auto* backend = static_cast<WebBackend*>(user);
    const int steps = wheel_steps_from_dom(e->deltaY);
    if (steps != 0) backend->push_event(Event::wheel(steps));
    return EM_TRUE;
}

}  // namespace

WebBackend::WebBackend() = default;

WebBackend::~WebBackend() { shutdown(); }

void WebBackend::start() {
    if (listening_) return;
    listening_ = true;
    // Keys come from the whole window in the bubbling phase, so that the page can keep
    // the keys that press its own buttons from reaching the game.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, on_key_down);
    emscripten_set_mousedown_callback(CANVAS, this, EM_FALSE, on_mouse_down);
    emscripten_set_touchstart_callback(CANVAS, this, EM_FALSE, on_touch_start);
    emscripten_set_wheel_callback(CANVAS, this, EM_FALSE, on_wheel);
}

Screen& WebBackend::open_window(int width, int height, bool) {
    start();
    screen_ = std::make_unique<CanvasScreen>(width, height);
    screen_size_ = {width, height};
    return *screen_;
}

void WebBackend::set_caption(const std::string& caption) { kel_set_title(caption.c_str()); }

std::unique_ptr<FrameClock> WebBackend::make_clock() { return std::make_unique<AnimationFrameClock>(); }

std::vector<Event> WebBackend::poll_events() {
    std::vector<Event> events;
    events.swap(queue_);
    return events;
}

void WebBackend::shutdown() {
    if (!listening_) return;
    listening_ = false;
    emscripten_html5_remove_all_event_listeners();
    queue_.clear();
}

std::unique_ptr<Font> WebBackend::open_font_file(const std::string& path, int size) {
    return open_canvas_font_file(path, size);
}

std::unique_ptr<Font> WebBackend::open_installed_font(const std::string& family_key, int size) {
    return open_installed_canvas_font(family_key, size);
}

std::unique_ptr<Font> WebBackend::open_builtin_font(int size) { return open_builtin_canvas_font(size); }

std::optional<Image> WebBackend::load_image(const std::string& path) { return decode_image_file(path); }

}  // namespace media
