// The host page's object window.__tamberGameUi as the browser build calls it. Every
// call reads the object afresh, so a page that makes it late is served from then on;
// every exception on the page's side is caught there and counts as "nothing".
// Defined only in the browser build (host_page.cpp).
#pragma once

#include <optional>
#include <string>

namespace media {

// The page's object exists now (neither missing, null nor failing to be read).
bool host_page_present();
// focusCanvas(); its result and failures are ignored.
void host_page_focus_canvas();
// consumeAction(): none for null, undefined, "", false, 0 or a failure; otherwise the
// result's String() form.
std::optional<std::string> host_page_consume_action();
// setState(text); failures are ignored.
void host_page_set_state(const std::string& text);

}  // namespace media
