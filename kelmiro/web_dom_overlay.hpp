// The browser overlay: what the renderer would have drawn is recorded per frame, the
// screen state goes to the host page as JSON text when it changes, and the page's
// button actions are carried out before each update. Portable: the page is reached
// only through an OverlayHost; the browser build's host (page_host_web.cpp) calls
// media/web/host_page.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "choice_engine.hpp"
#include "text/json_text.hpp"
#include "ui.hpp"

namespace kelmiro {

// One argument of a recorded call: absent, a truth value, an integer, a text or a list of texts.
using OverlayArg = std::variant<std::monostate, bool, long long, std::string, std::vector<std::string>>;
// The text form of an argument: "" when absent, "true"/"false", decimal digits, the text,
// or the items of a list joined by ", ".
std::string overlay_arg_text(const OverlayArg& arg);

struct HudRecord {
    std::vector<std::string> left_lines;
    std::string center_line;
    std::vector<std::string> right_lines;
    friend bool operator==(const HudRecord&, const HudRecord&) = default;
};

struct ModalRecord {
    std::string modalKicker;
    std::string modalTitle;
    std::string modalBody;
    std::vector<std::string> modalLines;
    std::string primaryAction;
    std::string primaryLabel;
    std::string secondaryAction;  // "" when there is no second button
    std::string secondaryLabel;
    friend bool operator==(const ModalRecord&, const ModalRecord&) = default;
};

// What the renderer was asked to draw in the current frame; a later capture of the
// same kind replaces the earlier one.
struct OverlayCapture {
    std::optional<HudRecord> hud;
    std::string toast;
    std::optional<ModalRecord> modal;
    friend bool operator==(const OverlayCapture&, const OverlayCapture&) = default;
};

// The dialogs. The level-complete builder reads its arguments in one of four forms:
// none; a list of lines (then true as second argument for the last-level form); a truth
// value (the last-level form when true; with three arguments, one line "second / third");
// anything else (one line per argument).
ModalRecord _capture_level_complete(const std::vector<OverlayArg>& args = {});
// Lines are the items of the first argument when it is a list.
ModalRecord _capture_game_complete(const std::vector<OverlayArg>& args = {});
ModalRecord _capture_license();

// Header bars of the renderers that offer draw_game_info, keyed by bundle id.
using LevelInfoMap = std::map<std::string, OverlayArg>;
// Texts by key; an empty lookup stands for a game without a language manager.
using TextLookup = std::function<std::string(std::string_view key)>;
using GameInfoFormatter = HudRecord (*)(const LevelInfoMap& info, const OverlayArg& further, const TextLookup& text);
extern const std::map<std::string, GameInfoFormatter, std::less<>> GAME_INFO_CAPTURES;

// The replacement of draw_game_info: info is the call's first argument (none when the call
// had no arguments). A bundle without a row, a call without arguments or a formatter that
// fails leave the capture as it was.
void _capture_game_info(OverlayCapture& capture, std::string_view bundle, const std::optional<LevelInfoMap>& info,
                        const OverlayArg& further, const TextLookup& text);

// Every state but menu, level_complete, game_complete, game_over and license.
bool is_active_state(State state);

// The screen state as the host page receives it; fields named and ordered as its keys.
struct OverlayState {
    bool menuVisible = false;
    bool hudVisible = false;
    bool modalVisible = false;
    bool blockPointer = false;
    std::vector<std::string> leftLines;
    std::vector<std::string> rightLines;
    std::string centerLine;
    std::vector<ContentBlock> contentBlocks;
    std::string toastText;
    std::string modalKicker;
    std::string modalTitle;
    std::string modalBody;
    std::vector<std::string> modalLines;
    std::string primaryAction;
    std::string primaryLabel;
    std::string secondaryAction;
    std::string secondaryLabel;
    friend bool operator==(const OverlayState&, const OverlayState&) = default;
};

// collect_blocks gives the frame's content blocks; it is asked only in an active state,
// and a failure yields no blocks.
OverlayState build_overlay_state(State state, const OverlayCapture& capture,
                                 const std::function<std::vector<ContentBlock>()>& collect_blocks);

JsonValue to_json_value(const ContentBlock& block);
JsonValue to_json_value(const OverlayState& state);

// The page's object as the game calls it. Each call looks the object up afresh; any call
// may fail by throwing, and the bridge ignores every such failure.
class OverlayHost {
public:
    virtual ~OverlayHost() = default;
    virtual bool present() = 0;                           // the page's object exists now
    virtual void focus() = 0;                             // focusCanvas()
    virtual std::optional<std::string> consume() = 0;     // consumeAction(): the action's text, or none
    virtual void set_state(const std::string& text) = 0;  // setState(text)
};

// Talks to the page through the host; remembers only the last text handed over.
class BrowserOverlayBridge {
public:
    explicit BrowserOverlayBridge(OverlayHost& host) : host_(host) {}

    void focus();
    std::optional<std::string> consume_action();
    // Encodes and hands over the state when the page's object exists and the text changed.
    // False when there was no page object, so that the page has not seen this state.
    bool sync(const OverlayState& payload);

    const std::optional<std::string>& last_text() const { return last_text_; }

private:
    bool host_present();

    OverlayHost& host_;
    std::optional<std::string> last_text_;
};

// The host page's actions. Each is carried out only in its accepted states.
struct OverlayAction {
    std::string_view name;
    std::vector<State> accepted_states;
    void (*effect)(ChoiceGame& game);
};
extern const std::vector<OverlayAction> OVERLAY_ACTIONS;

void _reset_start_fields(ChoiceGame& game);
void _advance_level(ChoiceGame& game);
void _restart_current(ChoiceGame& game);
void _go_menu(ChoiceGame& game);
// True when the action was carried out; an unknown name or another state changes nothing.
bool _carry_out_action(ChoiceGame& game, std::string_view action);

// The renderer of the browser build: draws nothing and fills the frame's capture instead.
class OverlayRenderer : public UIRenderer {
public:
    OverlayRenderer(media::Screen& screen, const LanguageManager& language_manager, media::Backend& backend,
                    OverlayCapture& capture)
        : UIRenderer(screen, language_manager, backend), capture_(capture) {}

    void draw_menu() override {}
    void draw_top_bar(const std::vector<std::string>& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<std::vector<std::string>>& right_lines) override;
    void draw_feedback(const std::string& text, media::Color color) override;
    void draw_level_complete(const std::vector<std::string>& summary_lines, bool is_last_level) override;
    void draw_game_complete(const std::vector<std::string>& summary_lines) override;
    void draw_license(int scroll_offset = 0) override;

private:
    OverlayCapture& capture_;
};

// Attached once: the page's action before each update, a fresh capture before each
// drawing, the state handed to the page after it.
class WebDomOverlay : public Extension {
    std::unique_ptr<OverlayHost> host_;  // made before the bridge, which calls it

public:
    WebDomOverlay(std::string bundle, std::unique_ptr<OverlayHost> host)
        : host_(std::move(host)), bridge(*host_), bundle(std::move(bundle)) {}

    void before_update(ChoiceGame& game) override;  // one action from the page
    void before_draw(ChoiceGame& game) override;    // a fresh capture and no content blocks
    void after_draw(ChoiceGame& game) override;     // the state built and synced

    // After a frame: whether the next one can differ from it when no input, page action
    // or change of the window comes in between. Only a running timer (the feedback, the
    // advance at its end) changes a frame by itself, and a state the page has not been
    // offered yet is offered again; otherwise the browser loop may sleep.
    bool next_frame_can_differ(const PlayView& play) const;

    BrowserOverlayBridge bridge;
    const std::string bundle;
    OverlayCapture _tamber_overlay_capture;

private:
    // Everything the overlay state is built from, as it was when the page last had it.
    // Most frames repeat it exactly, and then there is nothing to build, encode or
    // compare: the text would equal the one handed over.
    struct Sources {
        State state = State::menu;
        OverlayCapture capture;
        std::vector<ContentBlock> blocks;
        friend bool operator==(const Sources&, const Sources&) = default;
    };
    bool sources_unchanged(const ChoiceGame& game) const;
    std::optional<Sources> synced_;
};

// Attaches the overlay with the given host and hands it back: the renderer records, and
// the overlay follows every update and drawing.
WebDomOverlay& attach_web_dom_overlay(ChoiceGame& game, std::string_view bundle, std::unique_ptr<OverlayHost> host);
// In the browser build, attaches the overlay with the real host page, and puts it in
// `attached` when given; elsewhere returns the game unchanged and attaches nothing.
ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view bundle,
                                  const WebDomOverlay** attached = nullptr);

}  // namespace kelmiro
