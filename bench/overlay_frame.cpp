/*
 * Repeats the overlay's state hand-over on the blocks of a single drawn frame. capture_frame draws
 * the game and stores its blocks; hand_over combines them with the game's current state and passes
 * the result to the bridge. Call capture_frame after entering a scene, and again after changing
 * it, or the stored blocks are empty or stale.
 */
#include "overlay_frame.hpp"

#include <memory>

#include "constants.hpp"

namespace kelmiro::bench {

namespace {

std::vector<std::pair<std::string, StyleInput>> block_style(long long padding_x, long long padding_y,
                                                            double line_height) {
    return {{"fontSize", static_cast<long long>(FONT_SIZE_MEDIUM)},
            {"fontWeight", 800LL},
            {"color", COLORS::BLACK},
            {"paddingX", padding_x},
            {"paddingY", padding_y},
            {"lineHeight", line_height}};
}

}  // namespace

std::vector<ContentBlock> browser_blocks(const ChoiceGame& game) {
    std::vector<ContentBlock> blocks;
    if (!is_active_state(game.state) || !game.prompt_rect) return blocks;
    const Trial& trial = game.level_manager->get_current_trial();
    blocks.push_back(make_content_block(*game.prompt_rect, trial.prompt, block_style(16, 10, 1.25)));
    // The rectangles and the options are separate lists, so the shorter one sets the end: four
    // rectangles and three options give three option blocks.
    for (std::size_t i = 0; i < game.option_rects.size() && i < trial.options.size(); ++i) {
        blocks.push_back(make_content_block(game.option_rects[i], trial.options[i], block_style(14, 8, 1.15)));
    }
    return blocks;
}

OverlayFrame::OverlayFrame(ChoiceGame& game) : game_(game) {
    auto page = std::make_unique<CountingPage>();
    // The pointer has to be taken before the move below, which leaves page null.
    page_ = page.get();  // owned by the game's overlay from here on
    overlay_ = &attach_web_dom_overlay(game_, "norvik_39", std::move(page));
}

void OverlayFrame::capture_frame() {
    game_.draw();
    blocks_ = browser_blocks(game_);
}

void OverlayFrame::hand_over() {
    // The lambda returns by value, so each call of it copies the stored blocks.
    overlay_->bridge.sync(
        build_overlay_state(game_.state, overlay_->_tamber_overlay_capture, [this] { return blocks_; }));
}

int OverlayFrame::handed_over() const { return page_->set_state_calls; }

std::size_t OverlayFrame::last_text_size() const {
    return overlay_->bridge.last_text() ? overlay_->bridge.last_text()->size() : 0;
}

}  // namespace kelmiro::bench
