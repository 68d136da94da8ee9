// Platform names, resource paths, the UI font chain and pointer positions: the part
// that is the same everywhere. Each build adds one platform file (platform_utils_linux,
// _windows or _web, picked by CMake) with get_platform, setup_display_environment and
// _get_web_canvas_metrics. Plain C++: no platform header here.
#include "platform_utils.hpp"

#include <cmath>
#include <system_error>

#include "constants.hpp"
#include "system/install_layout.hpp"

namespace kelmiro {

namespace {

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Truncation of a fraction (0..1) of an extent; a NaN from the page yields no position
// rather than an undefined conversion.
std::optional<int> scaled(double fraction, int extent) {
    if (std::isnan(fraction)) return std::nullopt;
    return static_cast<int>(fraction * extent);
}

std::optional<media::Point> scaled_point(double rx, double ry, media::Size screen) {
    const auto x = scaled(rx, screen.width);
    const auto y = scaled(ry, screen.height);
    if (!x || !y) return std::nullopt;
    return media::Point{*x, *y};
}

bool present_and_nonzero(const std::optional<double>& value) { return value && *value != 0.0; }

}  // namespace

std::string platform_name_for(const std::string& identifier) {
    if (starts_with(identifier, "win")) return "Windows";
    if (starts_with(identifier, "darwin")) return "macOS";
    if (starts_with(identifier, "linux")) return "Linux";
    return identifier;
}

bool is_windows() { return get_platform() == "Windows"; }
bool is_macos() { return get_platform() == "macOS"; }
bool is_linux() { return get_platform() == "Linux"; }

const std::filesystem::path& resource_base_dir() {
    // An installed copy keeps its resources beside its program; a build tree uses the game directory.
    static const std::filesystem::path base =
        installed_resource_dir().value_or(std::filesystem::absolute(KELMIRO_GAME_DIR).lexically_normal());
    return base;
}

std::filesystem::path get_resource_path(const std::filesystem::path& relative_path) {
    return resource_base_dir() / relative_path;
}

std::string utf8_path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::optional<std::filesystem::path> get_font_path(const std::filesystem::path& base) {
    const std::filesystem::path candidates[] = {
        base / "assets" / "fonts" / "malgun.ttf",
        base / "malgun.ttf",
        base / "NotoSansKR-VF.ttf",
    };
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(candidate, error)) return candidate;
    }
    return std::nullopt;
}

std::string get_font_name() {
    if (is_windows()) return "malgungothic";
    if (is_macos()) return "applegothic";
    return "notosanscjkkr";
}

std::unique_ptr<media::Font> load_ui_font(media::Backend& backend, int size, const std::filesystem::path& base) {
    // Each font source of the backend starts the font subsystem itself when needed.
    if (const auto path = get_font_path(base))
        if (auto font = backend.open_font_file(utf8_path(*path), size)) return font;
    if (auto font = backend.open_installed_font(get_font_name(), size)) return font;
    return backend.open_builtin_font(size);
}

double _clamp(double value, double minimum, double maximum) {
    if (value < minimum) return minimum;
    if (value > maximum) return maximum;
    return value;
}

std::optional<media::Point> _map_web_client_to_screen(const std::optional<CanvasMetrics>& metrics,
                                                      media::Size screen, double client_x, double client_y) {
    if (!metrics) return std::nullopt;
    const CanvasMetrics& m = *metrics;
    if (!present_and_nonzero(m.width) || !present_and_nonzero(m.height) || !m.left || !m.top) return std::nullopt;
    const double rx = _clamp((client_x - *m.left) / *m.width, 0.0, 1.0);
    const double ry = _clamp((client_y - *m.top) / *m.height, 0.0, 1.0);
    return scaled_point(rx, ry, screen);
}

std::optional<media::Point> get_touch_pos(const media::Event& event, media::Size screen,
                                          const std::optional<CanvasMetrics>& metrics, bool web) {
    using Type = media::Event::Type;
    if (event.type == Type::MouseButtonDown) return media::Point{event.x, event.y};
    // Only pointer events have a position, whatever the page last saw.
    if (event.type != Type::FingerDown) return std::nullopt;

    if (web && metrics) {
        if (metrics->clientX && metrics->clientY)
            if (auto p = _map_web_client_to_screen(metrics, screen, *metrics->clientX, *metrics->clientY)) return p;
        // Without a client position a finger's own fractions stand. The backend takes
        // them of the canvas (the touch's offset over its displayed size), so the plain
        // scaling below places them on it; taken as fractions of the viewport they
        // would miss wherever the canvas does not fill it.
    }
    return scaled_point(_clamp(event.nx, 0.0, 1.0), _clamp(event.ny, 0.0, 1.0), screen);
}

std::optional<media::Point> get_touch_pos(const media::Event& event, const media::Screen& screen) {
    const media::Size size{screen.width(), screen.height()};
    // A mouse press never consults the page.
    const bool web = IS_WEB_PLATFORM && event.type == media::Event::Type::FingerDown;
    return get_touch_pos(event, size, web ? _get_web_canvas_metrics() : std::nullopt, IS_WEB_PLATFORM);
}

}  // namespace kelmiro
