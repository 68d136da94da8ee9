// Platform tests and start-up environment; where resources lie; the UI font with its
// fallbacks; and screen positions of pointer events (with the browser's canvas metrics).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "media/backend.hpp"
#include "media/events.hpp"
#include "media/font.hpp"
#include "media/geometry.hpp"

namespace kelmiro {

// "Windows", "macOS", "Linux", or the platform identifier itself ("emscripten" in the browser).
std::string get_platform();
std::string platform_name_for(const std::string& identifier);
bool is_windows();
bool is_macos();
bool is_linux();

// DPI awareness on Windows; SDL_AUDIODRIVER=pulseaudio on a Linux desktop when it is absent.
void setup_display_environment();

// The resource base directory, fixed for the life of the process: share/kelmiro of an
// installed copy, else the game directory.
const std::filesystem::path& resource_base_dir();
std::filesystem::path get_resource_path(const std::filesystem::path& relative_path);
// A path as the backends take it, in UTF-8 (path::string() gives the ANSI code page on
// Windows, which cannot hold a Hangul folder name).
std::string utf8_path(const std::filesystem::path& path);

// First font file candidate that exists below base, consulting the file system on every call.
std::optional<std::filesystem::path> get_font_path(const std::filesystem::path& base = resource_base_dir());
std::string get_font_name();

// Never fails: the font file, else the installed family, else the built-in default.
std::unique_ptr<media::Font> load_ui_font(media::Backend& backend, int size,
                                          const std::filesystem::path& base = resource_base_dir());

// The host page's canvas metrics (browser build); every field optional, CSS pixels.
struct CanvasMetrics {
    std::optional<double> left, top, width, height, clientX, clientY, viewportWidth, viewportHeight;
};

double _clamp(double value, double minimum, double maximum);
// Reads the page's metrics afresh; nothing outside the browser build or on any failure.
std::optional<CanvasMetrics> _get_web_canvas_metrics();
std::optional<media::Point> _map_web_client_to_screen(const std::optional<CanvasMetrics>& metrics,
                                                      media::Size screen, double client_x, double client_y);

// Screen position of a mouse-button or finger event, or nothing. The metrics are those of
// the browser build (pass nothing on the desktop); get_touch_pos(event, screen) reads them itself.
std::optional<media::Point> get_touch_pos(const media::Event& event, media::Size screen,
                                          const std::optional<CanvasMetrics>& metrics, bool web);
std::optional<media::Point> get_touch_pos(const media::Event& event, const media::Screen& screen);

}  // namespace kelmiro
