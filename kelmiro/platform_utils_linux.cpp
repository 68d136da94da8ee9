// The platform part of platform_utils for the desktop build on Linux and other POSIX
// systems: the platform's identifier, the start-up environment, and no canvas.
#include "platform_utils.hpp"

#include <cctype>
#include <cstdlib>

#if !defined(__APPLE__) && !defined(__linux__)
#include <sys/utsname.h>
#endif

namespace kelmiro {

namespace {

// The operating system's identifier in lower case, fixed by the build.
std::string platform_identifier() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(__linux__)
    return "linux";
#else
    utsname name{};
    if (uname(&name) != 0) return "unknown";
    std::string id = name.sysname;
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return id;
#endif
}

}  // namespace

std::string get_platform() { return platform_name_for(platform_identifier()); }

void setup_display_environment() {
#if defined(__linux__)
    // Present, even with an empty value, counts as the user's choice.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
#endif
}

// A desktop window has no host page to ask.
std::optional<CanvasMetrics> _get_web_canvas_metrics() { return std::nullopt; }

}  // namespace kelmiro
