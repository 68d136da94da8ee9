#include "media/web/idle_work.hpp"

#include <emscripten.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace media {
namespace {

// Lives as long as the page; the browser calls back after when_idle has returned.
std::vector<std::function<bool()>>& steps() {
    static auto* all = new std::vector<std::function<bool()>>();
    return *all;
}

// One step of the work with this number; true while it has more.
int run_step(int index) {
    auto& step = steps()[static_cast<std::size_t>(index)];
    if (!step) return 0;
    if (step()) return 1;
    step = nullptr;
    return 0;
}

// clang-format off
// `run` is run_step's place in the function table.
EM_JS(void, kel_when_idle, (std::intptr_t run, int index), {
    var later = window.requestIdleCallback
        ? function(f) { window.requestIdleCallback(f, { timeout: 2000 }); }
        : function(f) { setTimeout(f, 50); };
    var again = function() {
        if (wasmTable.get(run)(index)) later(again);
    };
    later(again);
});
// clang-format on

}  // namespace

void when_idle(std::function<bool()> step) {
    steps().push_back(std::move(step));
    kel_when_idle(reinterpret_cast<std::intptr_t>(&run_step), static_cast<int>(steps().size()) - 1);
}

}  // namespace media
