// The browser loop's pacing: sixty game frames a second on any display fast enough,
// one frame per animation frame at most, no burst after the tab was hidden.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "media/web/frame_pacer.hpp"

namespace {

// Animation-frame timestamps of a display at `hz`, with the jitter browsers show:
// every interval off by up to `jitter_ms`, alternating early and late.
std::vector<double> display_timestamps(double hz, double seconds, double jitter_ms) {
    std::vector<double> stamps;
    const double interval = 1000.0 / hz;
    const int count = static_cast<int>(seconds * hz);
    for (int i = 0; i < count; ++i) {
        double wobble = (i % 3 == 0 ? 1 : -1) * jitter_ms * ((i * 7) % 5) / 4.0;
        stamps.push_back(1000.0 + i * interval + wobble);
    }
    return stamps;
}

int frames_run(media::WebFramePacer& pacer, const std::vector<double>& stamps) {
    int frames = 0;
    for (double t : stamps) frames += pacer.frame_due(t) ? 1 : 0;
    return frames;
}

TEST(WebFramePacer, SixtyGameFramesPerSecondOnEveryFastDisplay) {
    struct Case {
        double hz;
        double jitter_ms;
    };
    for (Case c : {Case{60, 0}, Case{60, 1.5}, Case{59.94, 0.5}, Case{75, 1}, Case{90, 0.5}, Case{100, 1},
                   Case{120, 0}, Case{120, 1}, Case{144, 0}, Case{144, 1}, Case{165, 0.5}, Case{240, 0.5}}) {
        media::WebFramePacer pacer(60);
        const int frames = frames_run(pacer, display_timestamps(c.hz, 10, c.jitter_ms));
        // 59.94 Hz cannot give more than one frame per refresh.
        const double expected = std::min(c.hz, 60.0) * 10;
        EXPECT_NEAR(frames, expected, 2) << c.hz << " Hz, jitter " << c.jitter_ms << " ms";
    }
}

TEST(WebFramePacer, SixtyFramesOfFeedbackNeverTakeLessThanASecond) {
    // The feedback stays for 60 game frames; count the display refreshes they span.
    for (double hz : {60.0, 120.0, 144.0, 240.0}) {
        media::WebFramePacer pacer(60);
        const auto stamps = display_timestamps(hz, 3, 0.5);
        int frames = 0, first = -1, sixtieth = -1;
        for (int i = 0; i < static_cast<int>(stamps.size()); ++i) {
            if (!pacer.frame_due(stamps[i])) continue;
            ++frames;
            if (frames == 10) first = i;
            if (frames == 70) sixtieth = i;
        }
        ASSERT_GE(sixtieth, 0) << hz;
        const double span_ms = stamps[sixtieth] - stamps[first];
        EXPECT_GE(span_ms, 1000.0 - 1000.0 / hz - 1) << hz << " Hz";
        EXPECT_LE(span_ms, 1000.0 + 1000.0 / hz + 1) << hz << " Hz";
    }
}

TEST(WebFramePacer, DisplaysUpToSixtyHzRunAFrameOnEveryRefresh) {
    // Slower displays slow the game down; at 60 Hz jitter must not drop a single frame.
    for (double hz : {30.0, 50.0, 59.94, 60.0}) {
        media::WebFramePacer pacer(60);
        const auto stamps = display_timestamps(hz, 4, 1.5);
        EXPECT_EQ(frames_run(pacer, stamps), static_cast<int>(stamps.size())) << hz << " Hz";
    }
}

TEST(WebFramePacer, HiddenTabDoesNotCatchUpAfterwards) {
    media::WebFramePacer pacer(60);
    frames_run(pacer, display_timestamps(60, 1, 0));
    // Five seconds without animation frames, then a 144 Hz display again.
    std::vector<double> after;
    for (int i = 0; i < 144; ++i) after.push_back(7000.0 + i * 1000.0 / 144);
    int first_refreshes = 0;
    for (int i = 0; i < 4; ++i) first_refreshes += pacer.frame_due(after[i]) ? 1 : 0;
    EXPECT_LE(first_refreshes, 3);
    int rest = 0;
    for (int i = 4; i < 144; ++i) rest += pacer.frame_due(after[i]) ? 1 : 0;
    EXPECT_NEAR(first_refreshes + rest, 60, 2);
}

TEST(WebFramePacer, FirstAnimationFrameRunsAGameFrameAndTimeGoingBackwardsRunsNone) {
    media::WebFramePacer pacer(60);
    EXPECT_TRUE(pacer.frame_due(5000));
    EXPECT_FALSE(pacer.frame_due(4000));
    EXPECT_FALSE(pacer.frame_due(4001));
}

TEST(WebFramePacer, AfterARestTheFirstAnimationFrameRunsAFrameAndSixtyASecondFollow) {
    media::WebFramePacer pacer(60);
    const auto before = display_timestamps(144, 1, 0.5);
    frames_run(pacer, before);
    // Woken between two game frames, 30 s later: no waiting for the old pace, no burst.
    pacer.rest();
    std::vector<double> after;
    for (int i = 0; i < 144; ++i) after.push_back(31003.0 + i * 1000.0 / 144);
    EXPECT_TRUE(pacer.frame_due(after[0]));
    EXPECT_FALSE(pacer.frame_due(after[1]));
    int rest = 0;
    for (int i = 2; i < 144; ++i) rest += pacer.frame_due(after[i]) ? 1 : 0;
    EXPECT_NEAR(1 + rest, 60, 2);
    // A rest right after a frame does not let the next refresh run another at once.
    pacer.rest();
    EXPECT_TRUE(pacer.frame_due(40000));
    EXPECT_FALSE(pacer.frame_due(40000 + 1000.0 / 144));
}

}  // namespace
