// The platform part of platform_utils for the browser build: the platform's identifier,
// nothing to prepare at start-up, and the host page's canvas metrics, read through
// media::read_canvas_metrics of the browser backend.
#include "platform_utils.hpp"

#include <cmath>

#include "media/canvas_metrics_source.hpp"

namespace kelmiro {

std::string get_platform() { return platform_name_for("emscripten"); }

void setup_display_environment() {}

std::optional<CanvasMetrics> _get_web_canvas_metrics() {
    double values[8] = {};
    bool present[8] = {};
    if (!media::read_canvas_metrics(values, present)) return std::nullopt;
    // A field that is not a number counts as absent.
    const auto field = [&](int i) -> std::optional<double> {
        if (!present[i] || std::isnan(values[i])) return std::nullopt;
        return values[i];
    };
    return CanvasMetrics{field(0), field(1), field(2), field(3), field(4), field(5), field(6), field(7)};
}

}  // namespace kelmiro
