// One frame's drawing as plain data: every call on a Screen with its rectangle, in
// order, so that two frames can be compared and the changed parts found. Knows
// nothing of SDL or the browser; replays onto any Screen.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "geometry.hpp"
#include "image.hpp"
#include "screen.hpp"

namespace media {

struct DrawOp {
    enum class Kind : std::uint8_t { Fill, FillRounded, StrokeRounded, Blit, BlendWhite };
    Kind kind = Kind::Fill;
    Rect rect;  // the shape's rectangle; for a blit the image's place and size
    Color color;
    int radius = 0;
    int line_width = 0;
    int alpha = 0;
    std::shared_ptr<const Image> image;

    // Pixels the call may touch on a screen of the given size; whole-screen calls cover it all.
    Rect bounds(Size screen) const;
    // The same pixels as one to four rectangles: an outline leaves the inside of its
    // shape alone, which makes a moved ring cost only its band.
    std::vector<Rect> touched(Size screen) const;
    // Same call with the same result: images compare by content unless they are the same one.
    bool same_as(const DrawOp& other) const;
    void replay(Screen& screen) const;
};

using FrameRecord = std::vector<DrawOp>;

// The rectangles, within the screen, outside which a frame drawn as `after` equals one
// drawn as `before`. Empty when the two draw the same picture; the whole screen when
// `after` does not begin by covering the whole screen, since then its pixels depend on
// what was there before. Overlapping rectangles are merged, and many become one.
std::vector<Rect> changed_rects(const FrameRecord& before, const FrameRecord& after, Size screen);

}  // namespace media
