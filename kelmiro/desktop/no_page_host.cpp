// apply_web_dom_overlay in the desktop builds: there is no host page, so the game is
// returned as it is and keeps drawing its own texts.
#include "web_dom_overlay.hpp"

namespace kelmiro {

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view, const WebDomOverlay**) { return game; }

}  // namespace kelmiro
