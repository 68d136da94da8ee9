// An X server of a test's own (Xvfb), on a display number nobody uses, for what must meet
// SDL's X11 driver for real; and the programs a test starts beside it (xdotool).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kelmiro {

bool on_path(const std::string& tool);
// The program started with these words, the first looked up on PATH; -1 if it cannot be.
pid_t spawn(const std::vector<std::string>& words);

class XServer {
public:
    // display() stays empty when no server could be started.
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kelmiro
