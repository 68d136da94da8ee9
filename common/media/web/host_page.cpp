// The browser build's calls into window.__tamberGameUi. Each JS function reads the
// object anew and swallows every exception, so a missing or broken page never stops
// the game. Compiled only in the browser build.
#include "media/web/host_page.hpp"

#include <emscripten.h>

// clang-format off
EM_JS(int, kel_host_present, (), {
    try {
        var ui = window.__tamberGameUi;
        return (ui === undefined || ui === null) ? 0 : 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, kel_host_focus_canvas, (), {
    try {
        window.__tamberGameUi.focusCanvas();
    } catch (e) {
    }
});

// consumeAction() is called once; its text waits on the module until kel_host_take_action
// copies it into memory of the length returned here. -1 means no action.
EM_JS(int, kel_host_consume_action, (), {
    Module.__kelmiroPendingAction = undefined;
    try {
        var r = window.__tamberGameUi.consumeAction();
        if (r === null || r === undefined || r === "" || r === false || r === 0) return -1;
        var text = String(r);
        Module.__kelmiroPendingAction = text;
        return lengthBytesUTF8(text);
    } catch (e) {
        return -1;
    }
});

EM_JS(void, kel_host_take_action, (char* buffer, int size), {
    stringToUTF8(Module.__kelmiroPendingAction || "", buffer, size);
    Module.__kelmiroPendingAction = undefined;
});

EM_JS(void, kel_host_set_state, (const char* text), {
    try {
        window.__tamberGameUi.setState(UTF8ToString(text));
    } catch (e) {
    }
});
// clang-format on

namespace media {

bool host_page_present() { return kel_host_present() != 0; }

void host_page_focus_canvas() { kel_host_focus_canvas(); }

std::optional<std::string> host_page_consume_action() {
    const int length = kel_host_consume_action();
    if (length < 0) return std::nullopt;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    kel_host_take_action(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void host_page_set_state(const std::string& text) { kel_host_set_state(text.c_str()); }

}  // namespace media
