// The overlay's share of a browser frame, run natively: a real game with the overlay
// attached to a page that only counts its calls. The engine makes content blocks only
// in the browser build, so the five blocks of a question are made here as the play
// screen makes them there: the prompt, then the four options.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "choice_engine.hpp"
#include "web_dom_overlay.hpp"

namespace kelmiro::bench {

// The blocks the browser build's play screen adds for the current question.
std::vector<ContentBlock> browser_blocks(const ChoiceGame& game);

// A page that is always there, has no action pending and counts what it is handed.
class CountingPage : public OverlayHost {
public:
    bool present() override { return true; }
    void focus() override {}
    std::optional<std::string> consume() override { return std::nullopt; }
    void set_state(const std::string&) override { ++set_state_calls; }
    int set_state_calls = 0;
};

class OverlayFrame {
public:
    explicit OverlayFrame(ChoiceGame& game);

    // Draws one frame through the overlay, which fills this frame's capture.
    void capture_frame();
    // What the overlay does after every draw: the state built, encoded, compared, handed over.
    void hand_over();

    int handed_over() const;
    std::size_t last_text_size() const;

private:
    ChoiceGame& game_;
    WebDomOverlay* overlay_ = nullptr;
    CountingPage* page_ = nullptr;
    std::vector<ContentBlock> blocks_;
};

}  // namespace kelmiro::bench
