#include "media/web/frame_pacer.hpp"

#include <algorithm>

namespace media {

WebFramePacer::WebFramePacer(int frames_per_second)
    : step_ms_(1000.0 / frames_per_second),
      // Timestamps jitter by a millisecond or two; a frame that is nearly due runs now
      // and its lead is paid back by the following ones, so the average rate holds.
      tolerance_ms_(step_ms_ * 0.3) {}

bool WebFramePacer::frame_due(double now_ms) {
    if (!started_) {
        started_ = true;
        last_ms_ = now_ms;
        return true;
    }
    // A hidden tab gets no animation frames; a long gap must not turn into a burst.
    double elapsed = std::clamp(now_ms - last_ms_, 0.0, step_ms_ * 4);
    last_ms_ = now_ms;
    owed_ms_ += elapsed;
    if (owed_ms_ + tolerance_ms_ < step_ms_) return false;
    owed_ms_ -= step_ms_;
    // Behind by more than a frame means the display is slower than the game: drop the
    // debt rather than run two frames in one turn of the browser.
    owed_ms_ = std::min(owed_ms_, step_ms_ - tolerance_ms_);
    return true;
}

void WebFramePacer::rest() {
    started_ = false;
    owed_ms_ = 0;
}

}  // namespace media
