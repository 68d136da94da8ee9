// Attaching the PixelScreen to SDL surfaces and windows; see sdl_screen.hpp.
#include "media/sdl/sdl_screen.hpp"

#include <algorithm>

namespace media {

SurfaceScreen::SurfaceScreen() : PixelScreen(nullptr, 0, 0, 0) { use_buffer(0, 0); }

void SurfaceScreen::use_buffer(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    // At least one pixel, so the pointer is valid even for an empty screen.
    buffer_.assign(std::max<std::size_t>(1, static_cast<std::size_t>(width) * height), 0);
    retarget(buffer_.data(), width, height, width * 4);
}

void SurfaceScreen::attach(SDL_Surface* surface) {
    if (surface == nullptr) {
        detach();
        return;
    }
    surface_ = surface;
    // Window surfaces never need locking, but an offscreen one might (RLE).
    const bool direct = surface->format->format == SDL_PIXELFORMAT_XRGB8888 && !SDL_MUSTLOCK(surface) &&
                        surface->pitch % 4 == 0;
    if (direct) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        retarget(static_cast<std::uint32_t*>(surface->pixels), surface->w, surface->h, surface->pitch);
    } else {
        use_buffer(surface->w, surface->h);
    }
}

void SurfaceScreen::detach() {
    surface_ = nullptr;
    use_buffer(width(), height());
}

void SurfaceScreen::flush() {
    if (surface_ == nullptr || buffer_.empty() || width() == 0 || height() == 0) return;
    if (SDL_LockSurface(surface_) != 0) return;
    SDL_ConvertPixels(width(), height(), SDL_PIXELFORMAT_XRGB8888, buffer_.data(), width() * 4,
                      surface_->format->format, surface_->pixels, surface_->pitch);
    SDL_UnlockSurface(surface_);
}

void WindowScreen::show_in(SDL_Window* window) {
    window_ = window;
    if (window_ == nullptr)
        detach();
    else
        refresh();
}

void WindowScreen::refresh() { attach(window_ ? SDL_GetWindowSurface(window_) : nullptr); }

void WindowScreen::present() {
    if (window_ == nullptr) return;
    flush();
    // Fails when SDL dropped the surface (a resize not yet seen as an event): this frame
    // is lost, the next one is drawn on the new surface.
    if (SDL_UpdateWindowSurface(window_) != 0) refresh();
}

bool WindowScreen::present_rects(const std::vector<Rect>& rects) {
    if (window_ == nullptr) return false;
    flush();
    std::vector<SDL_Rect> areas;
    areas.reserve(rects.size());
    for (const Rect& r : rects) areas.push_back({r.x, r.y, r.width, r.height});
    if (SDL_UpdateWindowSurfaceRects(window_, areas.data(), static_cast<int>(areas.size())) == 0) return true;
    refresh();
    return false;
}

}  // namespace media
