// Work the page does not wait for, in the browser's idle time: one step in each idle
// period (requestIdleCallback; a short timer where the browser has none), until the step
// says it is done. Each step must be short, so that no task of the page runs long.
// Browser build only.
#pragma once

#include <functional>

namespace media {

// Runs `step` in idle periods from now on while it returns true.
void when_idle(std::function<bool()> step);

}  // namespace media
