// Comparing recorded frames; see frame_record.hpp.
#include "media/frame_record.hpp"

#include <algorithm>
#include <cstring>

namespace media {

namespace {

Rect intersect(const Rect& a, const Rect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

Rect unite(const Rect& a, const Rect& b) {
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    return {x0, y0, std::max(a.right(), b.right()) - x0, std::max(a.bottom(), b.bottom()) - y0};
}

bool overlap(const Rect& a, const Rect& b) {
    return a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

bool same_image(const std::shared_ptr<const Image>& a, const std::shared_ptr<const Image>& b) {
    if (a == b) return true;
    if (!a || !b || a->width != b->width || a->height != b->height) return false;
    return a->pixels.size() == b->pixels.size() &&
           std::memcmp(a->pixels.data(), b->pixels.data(), a->pixels.size() * sizeof(std::uint32_t)) == 0;
}

// Adds r to rects, merged with every rectangle it overlaps; merging may make it overlap
// others it missed before, so the search starts over until none do.
void add_merged(std::vector<Rect>& rects, Rect r) {
    if (r.width <= 0 || r.height <= 0) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t k = 0; k < rects.size(); ++k)
            if (overlap(rects[k], r)) {
                r = unite(rects[k], r);
                rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(k));
                merged = true;
                break;
            }
    }
    rects.push_back(r);
}

// Beyond this many separate rectangles, replaying every call into each costs more than
// one rectangle around them all.
constexpr std::size_t MAX_RECTS = 16;

}  // namespace

Rect DrawOp::bounds(Size screen) const {
    const Rect whole{0, 0, screen.width, screen.height};
    if (kind == Kind::Fill || kind == Kind::BlendWhite) return whole;
    return intersect(rect, whole);
}

std::vector<Rect> DrawOp::touched(Size screen) const {
    const Rect all = bounds(screen);
    if (kind != Kind::StrokeRounded || line_width <= 0) return {all};
    // Inside the band of max(radius, line width) along each side both the outer and the
    // inner shape cover every pixel whole, so the rasteriser writes nothing there.
    const int r = std::clamp(radius, 0, std::max(std::min(rect.width, rect.height) / 2, 0));
    const int m = std::max(r, line_width);
    if (rect.width <= 2 * m || rect.height <= 2 * m) return {all};
    const Rect whole{0, 0, screen.width, screen.height};
    std::vector<Rect> bands;
    for (const Rect& band : {Rect{rect.x, rect.y, rect.width, m}, Rect{rect.x, rect.bottom() - m, rect.width, m},
                             Rect{rect.x, rect.y + m, m, rect.height - 2 * m},
                             Rect{rect.right() - m, rect.y + m, m, rect.height - 2 * m}}) {
        const Rect visible = intersect(band, whole);
        if (visible.width > 0 && visible.height > 0) bands.push_back(visible);
    }
    return bands;
}

bool DrawOp::same_as(const DrawOp& other) const {
    if (kind != other.kind || rect != other.rect) return false;
    switch (kind) {
        case Kind::Fill: return color == other.color;
        case Kind::FillRounded: return color == other.color && radius == other.radius;
        case Kind::StrokeRounded:
            return color == other.color && radius == other.radius && line_width == other.line_width;
        case Kind::Blit: return same_image(image, other.image);
        case Kind::BlendWhite: return alpha == other.alpha;
    }
    return false;
}

void DrawOp::replay(Screen& screen) const {
    switch (kind) {
        case Kind::Fill: screen.fill(color); break;
        case Kind::FillRounded: screen.fill_rounded_rect(rect, color, radius); break;
        case Kind::StrokeRounded: screen.stroke_rounded_rect(rect, color, radius, line_width); break;
        case Kind::Blit: screen.blit_shared(image, rect.x, rect.y); break;
        case Kind::BlendWhite: screen.blend_white(alpha); break;
    }
}

std::vector<Rect> changed_rects(const FrameRecord& before, const FrameRecord& after, Size screen) {
    const Rect whole{0, 0, screen.width, screen.height};
    if (screen.width <= 0 || screen.height <= 0) return {};
    if (after.empty() || after.front().kind != DrawOp::Kind::Fill) return {whole};

    // Calls before and after the part that differs are the same calls in the same order,
    // so a pixel that no differing call can touch comes out the same.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head].same_as(after[head])) ++head;
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head &&
           before[before.size() - 1 - tail].same_as(after[after.size() - 1 - tail]))
        ++tail;

    std::vector<Rect> rects;
    auto add = [&](const FrameRecord& frame) {
        for (std::size_t i = head; i < frame.size() - tail; ++i)
            for (const Rect& r : frame[i].touched(screen)) add_merged(rects, r);
    };
    add(before);
    add(after);
    if (rects.size() > MAX_RECTS) {
        Rect all = rects.front();
        for (const Rect& r : rects) all = unite(all, r);
        rects = {all};
    }
    return rects;
}

}  // namespace media
