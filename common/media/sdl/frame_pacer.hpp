// The arithmetic of the frame clock, free of any timer so it can be stepped in tests.
// Frames are scheduled against absolute deadlines counted from one anchor, so
// rounding never accumulates; a loop that falls more than a frame behind starts a
// new schedule instead of rushing to catch up.
#pragma once

#include <cstdint>

namespace media {

class SdlFramePacer {
public:
    // frequency: counter ticks per second.
    explicit SdlFramePacer(std::uint64_t frequency) : frequency_(frequency) {}

    // Ticks to wait from now until the next frame is due (0 when it is due already).
    std::uint64_t wait_ticks(std::uint64_t now, int fps);
    // The next frame is due a whole frame after the one asked for next.
    void restart() { fps_ = 0; }

private:
    std::uint64_t deadline(std::uint64_t frame) const;

    std::uint64_t frequency_;
    std::uint64_t anchor_ = 0;
    std::uint64_t frames_ = 0;
    int fps_ = 0;
};

}  // namespace media
