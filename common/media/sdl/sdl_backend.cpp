// The SDL2 desktop backend; see sdl_backend.hpp.
#include "media/sdl/sdl_backend.hpp"

#include <stdexcept>
#include <string>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include "media/damage_screen.hpp"
#include "media/sdl/frame_pacer.hpp"
#include "media/sdl/installed_fonts.hpp"
#include "media/sdl/sdl_events.hpp"
#include "media/sdl/sdl_font.hpp"
#include "media/sdl/sdl_screen.hpp"
#include "media/sdl/surface_image.hpp"

namespace media {

namespace {

// Drivers whose wait for events sleeps in the window system. On the others SDL looks
// for events every millisecond, which costs more than a frame's sleep.
bool waits_in_window_system() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    for (const char* name : {"x11", "wayland", "windows", "cocoa"})
        if (SDL_strcmp(driver, name) == 0) return true;
    return false;
}

class SdlClock : public FrameClock {
public:
    SdlClock() : frequency_(SDL_GetPerformanceFrequency()), pacer_(frequency_) {}

    // One sleep up to the deadline, rounded up to whole milliseconds: waking up to a
    // millisecond late costs nothing, as the next deadline is counted from the anchor,
    // and input that arrives meanwhile waits in SDL's queue for the next frame's events.
    // Only a sleep cut short (a signal) sleeps again.
    void tick(int fps) override {
        const std::uint64_t start = SDL_GetPerformanceCounter();
        const std::uint64_t due = start + pacer_.wait_ticks(start, fps);
        for (std::uint64_t now = start; now < due; now = SDL_GetPerformanceCounter()) {
            const std::uint64_t ms = ((due - now) * 1000 + frequency_ - 1) / frequency_;
            SDL_Delay(static_cast<Uint32>(ms));
        }
    }

    // The wait sleeps in the window system and ends at the first event (a key, a click,
    // an expose); the input stays queued for the next frame.
    void rest(int fps, int longest_ms) override {
        if (!waits_in_window_system()) {
            tick(fps);
            return;
        }
        SDL_WaitEventTimeout(nullptr, longest_ms);
        pacer_.restart();
    }

private:
    std::uint64_t frequency_;
    SdlFramePacer pacer_;
};

// Where the video driver can show the window's own pixels directly (X11's shared
// memory images, the offscreen driver), SDL would by default still route them through
// a GL texture: under a software GL that makes every present cost milliseconds, and any
// GL context adds about 90 MB and 100 ms to the start. Our frames are drawn by the CPU,
// so the plain surface is right there. Drivers without a plain surface (Wayland, macOS)
// keep SDL's choice, and a value set in the environment always wins.
void prefer_plain_window_surface() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return;
    const std::string name = driver;
    if (name == "x11" || name == "offscreen")
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

}  // namespace

SdlBackend::SdlBackend()
    : screen_(std::make_unique<WindowScreen>()),
      damage_(std::make_unique<DamageScreen>(*screen_, [this](const std::vector<Rect>& rects) {
          return screen_->present_rects(rects);
      })) {}

SdlBackend::~SdlBackend() { shutdown(); }

void SdlBackend::start() {
    // A failure here surfaces in open_window, which cannot open a window without video.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (!fonts_started_ && TTF_Init() == 0) fonts_started_ = true;
}

Screen& SdlBackend::open_window(int width, int height, bool resizable) {
    start();
    prefer_plain_window_surface();
    if (window_ != nullptr) {
        screen_->show_in(nullptr);
        SDL_DestroyWindow(window_);
    }
    const Uint32 flags = SDL_WINDOW_SHOWN | (resizable ? SDL_WINDOW_RESIZABLE : 0);
    window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (window_ == nullptr) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
    screen_->show_in(window_);
    if (screen_->surface() == nullptr) {
        const std::string reason = SDL_GetError();
        screen_->show_in(nullptr);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        throw std::runtime_error("cannot draw in the window: " + reason);
    }
    damage_->invalidate();
    return *damage_;
}

void SdlBackend::set_caption(const std::string& caption) {
    if (window_ != nullptr) SDL_SetWindowTitle(window_, caption.c_str());
}

std::unique_ptr<FrameClock> SdlBackend::make_clock() { return std::make_unique<SdlClock>(); }

std::vector<Event> SdlBackend::poll_events() {
    std::vector<Event> events;
    bool resized = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_WINDOWEVENT) {
            const auto what = event.window.event;
            if (what == SDL_WINDOWEVENT_SIZE_CHANGED) resized = true;
            // The window system may have lost what was shown: the next frame is shown whole.
            if (what == SDL_WINDOWEVENT_SIZE_CHANGED || what == SDL_WINDOWEVENT_EXPOSED ||
                what == SDL_WINDOWEVENT_RESTORED || what == SDL_WINDOWEVENT_SHOWN)
                damage_->invalidate();
        }
        if (auto translated = translate_event(event)) events.push_back(*translated);
    }
    // Before this frame is drawn: after a resize SDL shows only its new surface.
    if (resized && window_ != nullptr) screen_->refresh();
    return events;
}

void SdlBackend::start_text_input(const Rect& where) {
    SDL_Rect rect{where.x, where.y, where.width, where.height};
    SDL_SetTextInputRect(&rect);
    SDL_StartTextInput();
}

void SdlBackend::stop_text_input() { SDL_StopTextInput(); }

void SdlBackend::shutdown() {
    if (window_ != nullptr) {
        screen_->show_in(nullptr);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (fonts_started_) {
        // Fonts still open hold references of their own and keep SDL_ttf running.
        TTF_Quit();
        fonts_started_ = false;
    }
    if (SDL_WasInit(0) != 0) SDL_Quit();
}

std::unique_ptr<Font> SdlBackend::open_font_file(const std::string& path, int size) {
    return SdlFont::open_file(path, size);
}

std::unique_ptr<Font> SdlBackend::open_installed_font(const std::string& family_key, int size) {
    for (const InstalledFace& face : find_installed_faces(family_key))
        if (auto font = SdlFont::open_file(face.file, size, face.index)) return font;
    return nullptr;
}

std::unique_ptr<Font> SdlBackend::open_builtin_font(int size) {
    const EmbeddedFontData font = builtin_font_data();
    if (auto opened = SdlFont::open_memory(font.data, font.size, size)) return opened;
    // The font is part of the program and opens at every positive size; only a caller's
    // mistake (a size below 1) or exhausted memory gets here.
    throw std::invalid_argument("the built-in font cannot be opened at size " + std::to_string(size));
}

std::optional<Image> SdlBackend::load_image(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (loaded == nullptr) return std::nullopt;
    std::optional<Image> image = image_from_surface(loaded);
    SDL_FreeSurface(loaded);
    return image;
}

std::optional<Size> query_display_size() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::nullopt;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return std::nullopt;
    return Size{mode.w, mode.h};
}

}  // namespace media
