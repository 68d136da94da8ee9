// The window's drawing surface as a PixelScreen. XRGB8888 surfaces are drawn on
// directly; any other format gets a private XRGB8888 buffer converted at flush().
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "media/pixel_screen.hpp"

namespace media {

class SurfaceScreen : public PixelScreen {
public:
    SurfaceScreen();

    // Draws onto this surface from now on (its size becomes the screen's size). The
    // surface must outlive the attachment; nullptr detaches as detach() does.
    void attach(SDL_Surface* surface);
    // Keeps the current size but draws into a private buffer, so drawing stays safe
    // after the surface is gone.
    void detach();
    // Brings the drawn pixels onto the attached surface; a no-op for direct drawing.
    void flush();

    SDL_Surface* surface() const { return surface_; }
    bool draws_directly() const { return surface_ != nullptr && buffer_.empty(); }

private:
    void use_buffer(int width, int height);

    SDL_Surface* surface_ = nullptr;
    std::vector<std::uint32_t> buffer_;
};

// A SurfaceScreen on a window's surface, which SDL replaces after the window is resized:
// the screen then takes the new surface's size while the layout drawn on it stays.
class WindowScreen : public SurfaceScreen {
public:
    // nullptr detaches from the window.
    void show_in(SDL_Window* window);
    // Takes the window's current surface.
    void refresh();
    void present() override;
    // Shows only these rectangles of the drawn pixels; false when the window could not be updated.
    bool present_rects(const std::vector<Rect>& rects);

private:
    SDL_Window* window_ = nullptr;
};

}  // namespace media
