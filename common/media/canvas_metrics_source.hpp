// What the browser backend reports of the host page's canvas-metrics object. Only the
// browser build provides and calls it; the desktop build never links it.
#pragma once

namespace media {

// Fields in this order: left, top, width, height, clientX, clientY, viewportWidth,
// viewportHeight (CSS pixels). present[i] tells whether the page holds field i as a number.
// False when the page has no such object or reading it failed.
bool read_canvas_metrics(double out[8], bool present[8]);

}  // namespace media
