// A Screen that records each frame and, at present(), draws onto a PixelScreen only
// the rectangles in which the frame differs from the one before, then hands those
// rectangles to be shown. An unchanged frame draws and shows nothing. Portable: the
// window behind it is reached only through the callback.
#pragma once

#include <functional>
#include <vector>

#include "frame_record.hpp"
#include "pixel_screen.hpp"

namespace media {

class DamageScreen : public Screen {
public:
    // show: brings these rectangles of the target onto the display; false when it could
    // not, which makes the next frame draw and show the whole screen.
    using Show = std::function<bool(const std::vector<Rect>&)>;
    DamageScreen(PixelScreen& target, Show show);

    int width() const override { return target_.width(); }
    int height() const override { return target_.height(); }
    void fill(Color color) override;
    void fill_rounded_rect(const Rect& rect, Color color, int radius) override;
    void stroke_rounded_rect(const Rect& rect, Color color, int radius, int line_width) override;
    void blit(const Image& image, int x, int y) override;
    void blit_shared(const std::shared_ptr<const Image>& image, int x, int y) override;
    void blend_white(int alpha) override;
    void present() override;

    // The pixels kept so far are no longer what is shown (the window was exposed, resized
    // or restored, or its surface replaced): the next frame is drawn and shown whole.
    void invalidate() { whole_ = true; }

    // The last frame presented, as recorded.
    const FrameRecord& last_frame() const { return shown_; }
    // The rectangles that the last present() drew and showed.
    const std::vector<Rect>& last_rects() const { return last_rects_; }
    PixelScreen& target() { return target_; }

private:
    PixelScreen& target_;
    Show show_;
    FrameRecord drawing_, shown_;
    std::vector<Rect> last_rects_;
    Size shown_size_;
    bool whole_ = true;
};

}  // namespace media
