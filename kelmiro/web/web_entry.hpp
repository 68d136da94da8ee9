// The browser build's entry and frame loop. The loop is a cooperative task on the
// browser's animation frames: one game frame per turn at most, sixty a second, and
// the browser gets control back after every frame. While nothing can change the loop
// sleeps: it asks for no animation frames until input, a page action, a resize or a
// change of visibility wakes it. Browser build only.
#pragma once

namespace kelmiro {

// Fixes the settings, brings back the saved session files, then starts run_web.
void start_web();

// Banner, the game with its overlay, then the loop; returns once the loop is running.
// The clean-up (an open session closed as "stopped", the platform shut down) follows
// when the loop ends: the page closes, or an error escapes a frame, which is then
// passed on to the browser.
void run_web();

}  // namespace kelmiro
