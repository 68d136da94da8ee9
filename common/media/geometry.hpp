// Plain screen geometry and colours shared by every module.
// Integer halves truncate toward zero, as all layout in the game expects.
#pragma once

#include <cstdint>

namespace media {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Color&, const Color&) = default;
};

struct Point {
    int x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    constexpr int centerx() const { return x + width / 2; }
    constexpr int centery() const { return y + height / 2; }
    constexpr Point center() const { return {centerx(), centery()}; }
    constexpr Point midtop() const { return {centerx(), y}; }
    constexpr Point topright() const { return {right(), y}; }

    // Same centre; negative amounts shrink. Growing by p on every side is inflate(2p, 2p).
    constexpr Rect inflate(int dw, int dh) const { return {x - dw / 2, y - dh / 2, width + dw, height + dh}; }

    // Left and top edges are inside, right and bottom edges outside.
    constexpr bool collidepoint(int px, int py) const { return x <= px && px < x + width && y <= py && py < y + height; }

    static constexpr Rect centered_at(int cx, int cy, int w, int h) { return {cx - w / 2, cy - h / 2, w, h}; }
    static constexpr Rect midtop_at(int cx, int top, int w, int h) { return {cx - w / 2, top, w, h}; }
    static constexpr Rect topright_at(int rx, int top, int w, int h) { return {rx - w, top, w, h}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace media
