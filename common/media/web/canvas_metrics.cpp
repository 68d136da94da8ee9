// The host page's window.__tamberCanvasMetrics, read afresh at every call.
#include <emscripten.h>

#include "media/canvas_metrics_source.hpp"

namespace media {

// clang-format off
EM_JS(int, kel_read_canvas_metrics, (double* out, bool* present), {
    var names = ['left', 'top', 'width', 'height', 'clientX', 'clientY', 'viewportWidth', 'viewportHeight'];
    try {
        var m = window.__tamberCanvasMetrics;
        if (m === undefined || m === null) return 0;
        for (var i = 0; i < names.length; ++i) {
            var v = m[names[i]];
            var ok = typeof v === 'number';
            // `out` is a byte address, so >> 3 makes it an index into 8-byte doubles. NaN is of
            // type number too and passes as present.
            HEAPF64[(out >> 3) + i] = ok ? v : 0;
            HEAPU8[present + i] = ok ? 1 : 0;
        }
        return 1;
    } catch (e) {
        // A property that throws midway leaves the arrays partly written, so they count only when
        // the result is 1.
        return 0;
    }
});
// clang-format on

bool read_canvas_metrics(double out[8], bool present[8]) { return kel_read_canvas_metrics(out, present) != 0; }

}  // namespace media
