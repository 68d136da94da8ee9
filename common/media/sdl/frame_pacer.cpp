// Deadline scheduling for the frame clock; see frame_pacer.hpp.
#include "media/sdl/frame_pacer.hpp"

namespace media {

std::uint64_t SdlFramePacer::deadline(std::uint64_t frame) const {
    // Whole seconds and the rest apart, so the product never overflows and never rounds twice.
    const auto fps = static_cast<std::uint64_t>(fps_);
    return anchor_ + frame / fps * frequency_ + frame % fps * frequency_ / fps;
}

std::uint64_t SdlFramePacer::wait_ticks(std::uint64_t now, int fps) {
    if (fps <= 0) return 0;
    if (fps != fps_) {
        fps_ = fps;
        anchor_ = now;
        frames_ = 0;
    }
    ++frames_;
    const std::uint64_t due = deadline(frames_);
    if (now < due) return due - now;
    const std::uint64_t period = frequency_ / static_cast<unsigned>(fps);
    if (now - due > period) {
        anchor_ = now;
        frames_ = 0;
    }
    return 0;
}

}  // namespace media
