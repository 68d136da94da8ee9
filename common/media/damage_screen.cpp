// Recording, comparing and partial drawing of frames; see damage_screen.hpp.
#include "media/damage_screen.hpp"

#include <utility>

namespace media {

DamageScreen::DamageScreen(PixelScreen& target, Show show) : target_(target), show_(std::move(show)) {}

void DamageScreen::fill(Color color) {
    DrawOp op;
    op.kind = DrawOp::Kind::Fill;
    op.color = color;
    drawing_.push_back(std::move(op));
}

void DamageScreen::fill_rounded_rect(const Rect& rect, Color color, int radius) {
    DrawOp op;
    op.kind = DrawOp::Kind::FillRounded;
    op.rect = rect;
    op.color = color;
    op.radius = radius;
    drawing_.push_back(std::move(op));
}

void DamageScreen::stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) {
    DrawOp op;
    op.kind = DrawOp::Kind::StrokeRounded;
    op.rect = rect;
    op.color = color;
    op.radius = radius;
    op.line_width = line_width;
    drawing_.push_back(std::move(op));
}

void DamageScreen::blit(const Image& image, int x, int y) {
    // The caller may change or drop its image after this call: the record keeps a copy.
    if (!image.empty()) blit_shared(std::make_shared<const Image>(image), x, y);
}

void DamageScreen::blit_shared(const std::shared_ptr<const Image>& image, int x, int y) {
    if (!image || image->empty()) return;
    DrawOp op;
    op.kind = DrawOp::Kind::Blit;
    op.rect = {x, y, image->width, image->height};
    op.image = image;
    drawing_.push_back(std::move(op));
}

void DamageScreen::blend_white(int alpha) {
    if (alpha <= 0) return;
    // Over a screen of one colour the layer gives one colour again (the summaries draw it
    // over the bare background): the fill takes that colour, worked out by the rasteriser
    // itself on one pixel, and no pixel is blended.
    if (drawing_.size() == 1 && drawing_.front().kind == DrawOp::Kind::Fill) {
        SoftwareScreen one(1, 1);
        one.fill(drawing_.front().color);
        one.blend_white(alpha);
        drawing_.front().color = one.color_at(0, 0);
        return;
    }
    DrawOp op;
    op.kind = DrawOp::Kind::BlendWhite;
    op.alpha = alpha;
    drawing_.push_back(std::move(op));
}

void DamageScreen::present() {
    const Size size{target_.width(), target_.height()};
    if (size != shown_size_) whole_ = true;
    if (whole_)
        last_rects_ = {Rect{0, 0, size.width, size.height}};
    else
        last_rects_ = changed_rects(shown_, drawing_, size);

    for (const Rect& rect : last_rects_) {
        target_.set_clip(rect);
        for (const DrawOp& op : drawing_) op.replay(target_);
    }
    target_.clear_clip();
    whole_ = !last_rects_.empty() && size.width > 0 && size.height > 0 && !show_(last_rects_);
    shown_size_ = size;
    std::swap(shown_, drawing_);
    drawing_.clear();
}

}  // namespace media
