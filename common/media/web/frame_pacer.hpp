// Decides, for each animation frame of the browser, whether a game frame is due, so
// that the game runs at a fixed number of frames per second whatever the display's
// refresh rate. Portable: it only sees the timestamps the browser hands over.
#pragma once

namespace media {

class WebFramePacer {
public:
    explicit WebFramePacer(int frames_per_second);

    // Called once per animation frame with the browser's timestamp in milliseconds.
    // True when a game frame should run now; never more than one per animation frame,
    // so a slow display slows the game down instead of bunching frames.
    bool frame_due(double now_ms);

    // The loop asked for no animation frames for a while: the first one after it runs a
    // game frame at once, and the pacing starts afresh from there.
    void rest();

private:
    double step_ms_;
    double tolerance_ms_;
    double owed_ms_ = 0;
    double last_ms_ = 0;
    bool started_ = false;
};

}  // namespace media
