// The overlay's real host in the browser build: the page's window.__tamberGameUi as
// media/web/host_page reaches it, attached by apply_web_dom_overlay. Browser build only;
// the desktop builds take desktop/no_page_host.cpp instead.
#include <memory>

#include "media/web/host_page.hpp"
#include "web_dom_overlay.hpp"

namespace kelmiro {
namespace {

class PageHost : public OverlayHost {
public:
    bool present() override { return media::host_page_present(); }
    void focus() override { media::host_page_focus_canvas(); }
    std::optional<std::string> consume() override { return media::host_page_consume_action(); }
    void set_state(const std::string& text) override { media::host_page_set_state(text); }
};

}  // namespace

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view bundle, const WebDomOverlay** attached) {
    const WebDomOverlay& overlay = attach_web_dom_overlay(game, bundle, std::make_unique<PageHost>());
    if (attached != nullptr) *attached = &overlay;
    return game;
}

}  // namespace kelmiro
