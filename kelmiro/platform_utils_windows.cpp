// The platform part of platform_utils for the Windows build: the platform's identifier,
// the DPI declaration at start-up, and no canvas.
#include "platform_utils.hpp"

#include <windows.h>

namespace kelmiro {

namespace {

// Looked up at run time, so that a system without the call still starts; a failure is ignored.
void declare_dpi_aware() {
    HMODULE user32 = LoadLibraryW(L"user32.dll");
    if (user32 == nullptr) return;
    using SetProcessDPIAwareFn = BOOL(WINAPI*)();
    if (auto set_aware = reinterpret_cast<SetProcessDPIAwareFn>(GetProcAddress(user32, "SetProcessDPIAware")))
        set_aware();
    FreeLibrary(user32);
}

}  // namespace

std::string get_platform() { return platform_name_for("win32"); }

void setup_display_environment() { declare_dpi_aware(); }

// A desktop window has no host page to ask.
std::optional<CanvasMetrics> _get_web_canvas_metrics() { return std::nullopt; }

}  // namespace kelmiro
