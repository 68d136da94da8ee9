// An in-memory screen that also remembers what was blitted where, so drawing tests can
// find a text by its exact rendering and check its position, font and colour at once.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "media/font.hpp"
#include "media/pixel_screen.hpp"

namespace kelmiro::testing_draw {

struct Blit {
    media::Image image;
    int x = 0, y = 0;
    media::Rect rect() const { return {x, y, image.width, image.height}; }
};

class RecordingScreen : public media::SoftwareScreen {
public:
    using SoftwareScreen::SoftwareScreen;

    void blit(const media::Image& image, int x, int y) override {
        blits.push_back({image, x, y});
        SoftwareScreen::blit(image, x, y);
    }
    void blend_white(int alpha) override {
        blends.push_back(alpha);
        SoftwareScreen::blend_white(alpha);
    }
    void present() override { ++presents; }

    void clear_records() {
        blits.clear();
        blends.clear();
    }

    // Every place where exactly this rendering was blitted, in drawing order.
    std::vector<media::Rect> places_of(const media::Image& rendering) const {
        std::vector<media::Rect> found;
        for (const Blit& b : blits) {
            if (b.image.width == rendering.width && b.image.height == rendering.height &&
                b.image.pixels == rendering.pixels)
                found.push_back(b.rect());
        }
        return found;
    }
    std::vector<media::Rect> places_of(const media::Font& font, std::string_view text, media::Color color) const {
        return places_of(font.render(text, color));
    }
    // The one place of a text; nothing when it was drawn never or more than once.
    std::optional<media::Rect> place_of(const media::Font& font, std::string_view text, media::Color color) const {
        const auto found = places_of(font, text, color);
        if (found.size() != 1) return std::nullopt;
        return found.front();
    }

    std::vector<Blit> blits;
    std::vector<int> blends;
    int presents = 0;
};

}  // namespace kelmiro::testing_draw
