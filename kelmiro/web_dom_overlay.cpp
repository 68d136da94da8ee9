// The browser overlay: dialogs and header bars as records, the screen state as JSON
// text, the page's actions, and the overlay as an extension of the engine. Portable and tested
// natively: the page is reached only through an OverlayHost. The real host and
// apply_web_dom_overlay live in one file per build (page_host_web.cpp in the browser,
// desktop/no_page_host.cpp elsewhere).
#include "web_dom_overlay.hpp"

#include <algorithm>
#include <exception>
#include <type_traits>

#include "text/text_table.hpp"

namespace kelmiro {

namespace {

// The overlay's own texts: the page's dialogs for the summaries and the guide, and the
// header bars' labels for when the game gives none. The texts the game's table holds too
// are taken from there (game_text): the guide's title and the labels of "level" and "score".
constexpr KeyedText OVERLAY_TEXTS[] = {
    {"to_menu", "메인으로"},
    {"next_level", "다음 단계"},
    {"to_ending", "마무리 보기"},
    {"level_done", "단계를 마쳤습니다"},
    {"level_done_body", "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다."},
    {"last_level_done", "마지막 단계를 마쳤습니다"},
    {"last_level_done_body", "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다."},
    {"all_done", "모든 단계를 마쳤습니다"},
    {"all_done_body", "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다."},
    {"guide_body", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다."},
    // The header bars' labels, under the keys they are looked up by.
    {"pairs_found", "짝"},
    {"remember", "카드를 먼저 기억하세요"},
    {"moves", "시도"},
    {"hint", "힌트"},
    {"question", "문제"},
    {"found", "찾음"},
    {"stars", "별"},
    {"press_r", "R 키로 다시 시작"},
    // The centre lines, one a game.
    {"find_pairs", "같은 그림을 찾으세요"},
    {"find_shape", "같은 모양을 찾아 주세요"},
    {"find_target", "목표 도형을 찾아 눌러 주세요"},
    {"follow_path", "길을 따라 목표까지 이동하세요"},
};

// Evaluated while compiling, so the key must be a constant. A key known only at run time goes
// through label, which searches the same table with find_text.
consteval const char* overlay_text(std::string_view key) { return text_under(OVERLAY_TEXTS, key); }

// The game's own text under `key` (language.cpp).
std::string game_text(std::string_view key) { return std::string(LanguageManager{}.get_text(key)); }

// Null both for an index past the end and for an argument of another type, so callers need one
// test. The pointer reaches into `args` and is good only while that vector lives unchanged.
template <class T>
const T* arg_as(const std::vector<OverlayArg>& args, std::size_t index) {
    return index < args.size() ? std::get_if<T>(&args[index]) : nullptr;
}

// Unset, false, 0, an empty text and an empty list count as false; everything else is true, even
// the texts "0" and "false".
bool arg_truthy(const OverlayArg& arg) {
    return std::visit(
        [](const auto& v) -> bool {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return false;
            } else if constexpr (std::is_same_v<T, bool>) {
                return v;
            } else if constexpr (std::is_same_v<T, long long>) {
                return v != 0;
            } else {
                return !v.empty();
            }
        },
        arg);
}

// `last_level` changes only the wording. Both dialogs send "next", and _advance_level asks the
// level manager itself whether to go on or to end.
ModalRecord level_complete_modal(bool last_level, std::vector<std::string> lines) {
    if (last_level) {
        return {"ROUND CLEAR", overlay_text("last_level_done"), overlay_text("last_level_done_body"),
                std::move(lines), "next", overlay_text("to_ending"), "menu", overlay_text("to_menu")};
    }
    return {"ROUND CLEAR", overlay_text("level_done"), overlay_text("level_done_body"),
            std::move(lines), "next", overlay_text("next_level"), "menu", overlay_text("to_menu")};
}

// A label by key: the game's text, or the fallback when there is no lookup or it fails.
std::string label(const TextLookup& text, std::string_view key, std::string_view fallback) {
    if (text) {
        try {
            return text(key);
        } catch (const std::exception&) {
        }
    }
    // Reached without a lookup and after a std::exception from it; any other kind of exception
    // goes on to the caller.
    return std::string(fallback);
}

// A header label whose fallback is the overlay's own label under its key, or the game's.
std::string label(const TextLookup& text, std::string_view key) {
    // The fallback is worked out before the lookup is tried, even when the lookup then succeeds.
    // The temporary string lives until the call ends, so the view of it stays valid, and the
    // result is a copy.
    const KeyedText* own = find_text(OVERLAY_TEXTS, key);
    return label(text, key, own != nullptr ? std::string(own->text) : game_text(key));
}

// The map's value as text; a missing count is 0, a missing level "".
std::string count_of(const LevelInfoMap& info, const std::string& key) {
    const auto found = info.find(key);
    // Only a key that is absent gives "0"; a key present with an unset value gives "". With
    // total_pairs 8 and no pairs_found, the header reads "짝 0 / 8".
    return found == info.end() ? "0" : overlay_arg_text(found->second);
}

std::string level_of(const LevelInfoMap& info) {
    const auto found = info.find("level");
    return found == info.end() ? "" : overlay_arg_text(found->second);
}

std::string line(const std::string& label_text, const std::string& value) { return label_text + " " + value; }

// With a label "찾음", a value "3" and a second "8" this gives "찾음 3 / 8".
std::string line(const std::string& label_text, const std::string& value, const std::string& second) {
    return label_text + " " + value + " / " + second;
}

// `is_preview` chooses the centre line: while true, the request to remember the cards; otherwise
// the game's "controls_hint", with the overlay's find_pairs as the fallback.
HudRecord norvik_7_info(const LevelInfoMap& info, const OverlayArg& is_preview, const TextLookup& text) {
    return {{line(label(text, "level"), level_of(info)),
             line(label(text, "pairs_found"), count_of(info, "pairs_found"), count_of(info, "total_pairs"))},
            arg_truthy(is_preview) ? label(text, "remember")
                                   : label(text, "controls_hint", overlay_text("find_pairs")),
            {line(label(text, "moves"), count_of(info, "moves")),
             line(label(text, "hint"), count_of(info, "hints"))}};
}

// Here the further argument is itself a text key: its text form is looked up for the centre line.
// An unset argument becomes the key "", and find_shape stands in if that lookup throws.
HudRecord norvik_8_info(const LevelInfoMap& info, const OverlayArg& mode_text_key, const TextLookup& text) {
    return {{line(label(text, "level"), level_of(info)),
             line(label(text, "question"), count_of(info, "question"), count_of(info, "total_questions"))},
            label(text, overlay_arg_text(mode_text_key), overlay_text("find_shape")),
            {line(label(text, "score"), count_of(info, "score"))}};
}

// The unnamed argument has no use here, but keeps the signature shared by the formatters in
// GAME_INFO_CAPTURES.
HudRecord norvik_9_info(const LevelInfoMap& info, const OverlayArg&, const TextLookup& text) {
    return {{line(label(text, "level"), level_of(info)),
             line(label(text, "found"), count_of(info, "found"), count_of(info, "total"))},
            label(text, "controls_hint", overlay_text("find_target")),
            {line(label(text, "hint"), count_of(info, "hints"))}};
}

// The right side is a fixed key hint instead of a count, so it needs nothing from `info`.
HudRecord norvik_10_info(const LevelInfoMap& info, const OverlayArg&, const TextLookup& text) {
    return {{line(label(text, "level"), level_of(info)),
             line(label(text, "stars"), count_of(info, "stars_collected"), count_of(info, "total_stars"))},
            label(text, "controls_hint", overlay_text("follow_path")),
            {label(text, "press_r")}};
}

JsonValue text_list(const std::vector<std::string>& lines) { return JsonArray(lines.begin(), lines.end()); }

// JsonValue must be constructible from each alternative of StyleValue; adding one that it cannot
// take stops the build here.
JsonValue style_value(const StyleValue& value) {
    return std::visit([](const auto& v) { return JsonValue(v); }, value);
}

// Closing the session is the only failure the actions tolerate: the state change follows regardless.
void finish_session_quietly(ChoiceGame& game, const std::string& status) {
    try {
        game._finish_session(status);
    } catch (const std::exception&) {
    }
}

// The totals are cleared before level 0 starts. _advance_level and _restart_current call
// start_level without this reset, so they do not clear the run's totals themselves.
void start_new_run(ChoiceGame& game) {
    _reset_start_fields(game);
    game.start_level(0);
}

}  // namespace

// One text for each kind of argument: unset gives "", true gives "true", 12 gives "12", and the
// list {"a", "b"} gives "a, b".
std::string overlay_arg_text(const OverlayArg& arg) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return "";
            } else if constexpr (std::is_same_v<T, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<T, long long>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else {
                std::string joined;
                // The separator goes before every item but the first, so one item has no comma and
                // an empty list gives "".
                for (std::size_t i = 0; i < v.size(); ++i) joined += (i > 0 ? ", " : "") + v[i];
                return joined;
            }
        },
        arg);
}

// Accepts three shapes of arguments, told apart by the type of the first: a list of lines with an
// optional last-level flag, a flag followed by two values, or loose values. With no arguments it
// is the plain dialog without lines, as build_overlay_state uses it.
ModalRecord _capture_level_complete(const std::vector<OverlayArg>& args) {
    if (args.empty()) return level_complete_modal(false, {});
    if (const auto* lines = arg_as<std::vector<std::string>>(args, 0)) {
        // A missing second argument, or one that is not a bool, means this is not the last level.
        const bool* last = arg_as<bool>(args, 1);
        return level_complete_modal(last && *last, *lines);
    }
    if (const bool* last = arg_as<bool>(args, 0)) {
        std::vector<std::string> lines;
        // {true, 3, 5} gives the last level's dialog with the single line "3 / 5". With fewer than
        // three arguments there is no line, and a lone second value is dropped.
        if (args.size() >= 3) lines.push_back(overlay_arg_text(args[1]) + " / " + overlay_arg_text(args[2]));
        return level_complete_modal(*last, std::move(lines));
    }
    // Neither a list nor a flag came first: each argument becomes a line of its own, and the level
    // counts as not the last.
    std::vector<std::string> lines;
    for (const OverlayArg& arg : args) lines.push_back(overlay_arg_text(arg));
    return level_complete_modal(false, std::move(lines));
}

// Lines are taken only from a list in first place; any other argument leaves the dialog without
// lines. The empty secondary action and label mean that "menu" is the only choice offered.
ModalRecord _capture_game_complete(const std::vector<OverlayArg>& args) {
    const auto* lines = arg_as<std::vector<std::string>>(args, 0);
    return {"COMPLETE",
            overlay_text("all_done"),
            overlay_text("all_done_body"),
            lines ? *lines : std::vector<std::string>{},
            "menu",
            overlay_text("to_menu"),
            "",
            ""};
}

ModalRecord _capture_license() {
    return {"GUIDE", game_text("license_title"), overlay_text("guide_body"), {}, "menu", overlay_text("to_menu"),
            "", ""};
}

// Keyed by the bundle's name. The transparent std::less<> lets find take a string_view without
// building a string first.
const std::map<std::string, GameInfoFormatter, std::less<>> GAME_INFO_CAPTURES{
    {"norvik_7", &norvik_7_info},
    {"norvik_8", &norvik_8_info},
    {"norvik_9", &norvik_9_info},
    {"norvik_10", &norvik_10_info},
};

void _capture_game_info(OverlayCapture& capture, std::string_view bundle, const std::optional<LevelInfoMap>& info,
                        const OverlayArg& further, const TextLookup& text) {
    const auto row = GAME_INFO_CAPTURES.find(bundle);
    if (row == GAME_INFO_CAPTURES.end() || !info) return;
    try {
        // The formatter finishes before the assignment starts, so one that throws leaves the
        // header captured earlier in place.
        capture.hud = row->second(*info, further, text);
    } catch (const std::exception&) {
    }
}

// Lists the states that are not active, so a state added to the enum counts as active until it is
// named here. The answer decides on the header, the content blocks and the toast, and on whether
// sources_unchanged compares blocks.
bool is_active_state(State state) {
    return state != State::menu && state != State::level_complete && state != State::game_complete &&
           state != State::game_over && state != State::license;
}

// Turns the state and what the frame's drawing captured into the full record for the page. In
// level_complete, for example, hudVisible is false while modalVisible and blockPointer are true;
// in an active state without a dialog it is the other way round.
OverlayState build_overlay_state(State state, const OverlayCapture& capture,
                                 const std::function<std::vector<ContentBlock>()>& collect_blocks) {
    const bool active = is_active_state(state);
    std::optional<ModalRecord> modal = capture.modal;
    if (!modal) {
        if (state == State::license) {
            modal = _capture_license();
        } else if (state == State::game_complete) {
            modal = _capture_game_complete();
        } else if (state == State::level_complete) {
            modal = _capture_level_complete();
        }
    }
    const HudRecord hud = capture.hud.value_or(HudRecord{});

    OverlayState out;
    out.menuVisible = state == State::menu;
    out.hudVisible = active;
    out.modalVisible = modal.has_value();
    out.blockPointer = out.menuVisible || out.modalVisible;
    // The header's lines are copied in every state; hudVisible alone says whether they count.
    out.leftLines = hud.left_lines;
    out.rightLines = hud.right_lines;
    out.centerLine = hud.center_line;
    if (active) {
        try {
            // Called only in active states. A std::exception costs the frame its blocks but not
            // its header or toast; after_draw's own wrapper notes the failure, because it is
            // swallowed here.
            out.contentBlocks = collect_blocks();
        } catch (const std::exception&) {
            out.contentBlocks.clear();
        }
        out.toastText = capture.toast;
    }
    if (modal) {
        out.modalKicker = modal->modalKicker;
        out.modalTitle = modal->modalTitle;
        out.modalBody = modal->modalBody;
        out.modalLines = modal->modalLines;
        out.primaryAction = modal->primaryAction;
        out.primaryLabel = modal->primaryLabel;
        out.secondaryAction = modal->secondaryAction;
        out.secondaryLabel = modal->secondaryLabel;
    }
    return out;
}

JsonValue to_json_value(const ContentBlock& block) {
    JsonObject object{{"x", block.x}, {"y", block.y}, {"w", block.w}, {"h", block.h}, {"text", block.text}};
    // Style entries go beside x, y, w, h and text in the same object, not into a nested one, so a
    // style key must not reuse one of those five names.
    for (const auto& [key, value] : block.style) object.emplace_back(key, style_value(value));
    return object;
}

// The keys are what the page reads. They are written in a fixed order, so equal states give equal
// text, which sync relies on for its comparison.
JsonValue to_json_value(const OverlayState& s) {
    JsonArray blocks;
    for (const ContentBlock& block : s.contentBlocks) blocks.push_back(to_json_value(block));
    return JsonObject{
        {"menuVisible", s.menuVisible},
        {"hudVisible", s.hudVisible},
        {"modalVisible", s.modalVisible},
        {"blockPointer", s.blockPointer},
        {"leftLines", text_list(s.leftLines)},
        {"rightLines", text_list(s.rightLines)},
        {"centerLine", s.centerLine},
        {"contentBlocks", std::move(blocks)},
        {"toastText", s.toastText},
        {"modalKicker", s.modalKicker},
        {"modalTitle", s.modalTitle},
        {"modalBody", s.modalBody},
        {"modalLines", text_list(s.modalLines)},
        {"primaryAction", s.primaryAction},
        {"primaryLabel", s.primaryLabel},
        {"secondaryAction", s.secondaryAction},
        {"secondaryLabel", s.secondaryLabel},
    };
}

// Asked again before each use, so a page object that appears late is found; a host that throws
// counts as absent.
bool BrowserOverlayBridge::host_present() {
    try {
        return host_.present();
    } catch (...) {
        return false;
    }
}

void BrowserOverlayBridge::focus() {
    if (!host_present()) return;
    try {
        host_.focus();
    } catch (...) {
    }
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
    if (!host_present()) return std::nullopt;
    try {
        std::optional<std::string> action = host_.consume();
        // An empty text means that nothing is waiting, the same as no action.
        if (action && action->empty()) return std::nullopt;
        return action;
    } catch (...) {
        return std::nullopt;
    }
}

// True means that a page was there to be offered the state, not that it took it: unchanged text
// and a throwing set_state also give true. With no page the remembered text stays as it was.
bool BrowserOverlayBridge::sync(const OverlayState& payload) {
    if (!host_present()) return false;
    std::string text = to_json_text(to_json_value(payload));
    if (last_text_ == text) return true;
    last_text_ = text;
    // A failed hand-over is not retried: the text stays remembered.
    try {
        host_.set_state(text);
    } catch (...) {
    }
    return true;
}

void _reset_start_fields(ChoiceGame& game) {
    game.total_score = 0;
    game.total_trials = 0;
    game.license_scroll_offset = 0;
    game.summary_lines.clear();
    game.feedback_text.clear();
    game.feedback_timer = 0;
}

void _advance_level(ChoiceGame& game) {
    if (game.level_manager->is_last_level()) {
        // The state changes before the session closes, so a failure in closing cannot hold the
        // player on the last level. _go_menu later sees game_complete and does not close the
        // session again as "stopped".
        game.state = State::game_complete;
        finish_session_quietly(game, "completed");
        return;
    }
    // The manager must move first, because the level to start is read back from it.
    game.level_manager->next_level();
    game.start_level(game.level_manager->get_current_level());
}

void _restart_current(ChoiceGame& game) { game.start_level(game.level_manager->get_current_level()); }

void _go_menu(ChoiceGame& game) {
    // Must come before the state is set to menu below, since it tells a finished run, already
    // closed as "completed", from one left early.
    if (game.state != State::game_complete) finish_session_quietly(game, "stopped");
    game.license_scroll_offset = 0;
    game.feedback_text.clear();
    game.feedback_timer = 0;
    game.summary_lines.clear();
    game.state = State::menu;
}

// The names are the words the page sends back, and the dialogs' primaryAction and secondaryAction
// must match them. An action counts only in its listed states, so a late "next" that arrives in
// the menu does nothing.
const std::vector<OverlayAction> OVERLAY_ACTIONS{
    {"start", {State::menu}, &start_new_run},
    {"next", {State::level_complete}, &_advance_level},
    {"restart", {State::game_over}, &_restart_current},
    {"menu", {State::level_complete, State::game_complete, State::game_over, State::license}, &_go_menu},
};

bool _carry_out_action(ChoiceGame& game, std::string_view action) {
    for (const OverlayAction& entry : OVERLAY_ACTIONS) {
        if (entry.name != action) continue;
        const auto& states = entry.accepted_states;
        // The first entry with the name decides, and a wrong state ends the search. A second entry
        // under the same name would never be reached, so further states belong in the one list.
        if (std::find(states.begin(), states.end(), game.state) == states.end()) return false;
        entry.effect(game);
        return true;
    }
    return false;
}

void OverlayRenderer::draw_top_bar(const std::vector<std::string>& left_lines,
                                   const std::optional<std::string>& center_line,
                                   const std::optional<std::vector<std::string>>& right_lines) {
    // Only recorded, not painted: after_draw sends it on. A later call in the same frame replaces
    // an earlier one.
    capture_.hud = HudRecord{left_lines, center_line.value_or(""), right_lines.value_or(std::vector<std::string>{})};
}

void OverlayRenderer::draw_feedback(const std::string& text, media::Color) { capture_.toast = text; }

void OverlayRenderer::draw_level_complete(const std::vector<std::string>& summary_lines, bool is_last_level) {
    // A list followed by a flag selects the first shape that _capture_level_complete knows.
    capture_.modal = _capture_level_complete({summary_lines, is_last_level});
}

void OverlayRenderer::draw_game_complete(const std::vector<std::string>& summary_lines) {
    capture_.modal = _capture_game_complete({summary_lines});
}

// The scroll offset is dropped, so scrolling the guide does not change the capture.
void OverlayRenderer::draw_license(int) { capture_.modal = _capture_license(); }

// Takes at most one action per update. One that is refused is not kept for later, and the canvas
// gets the focus back only after an action was carried out.
void WebDomOverlay::before_update(ChoiceGame& game) {
    if (const std::optional<std::string> action = bridge.consume_action()) {
        if (_carry_out_action(game, *action)) bridge.focus();
    }
}

void WebDomOverlay::before_draw(ChoiceGame& game) {
    // Emptied in place, because the renderer holds a reference to this very object. What the
    // coming draw does not record again, such as a toast, is gone from the next state.
    _tamber_overlay_capture = OverlayCapture{};
    try {
        game._reset_web_content_blocks();
    } catch (const std::exception&) {
    }
}

void WebDomOverlay::after_draw(ChoiceGame& game) {
    if (sources_unchanged(game)) return;
    // build_overlay_state swallows a std::exception from the collection, so this flag is what
    // brings the failure back out.
    bool collected = true;
    const State state = game.play().state;
    const OverlayState payload = build_overlay_state(state, _tamber_overlay_capture, [&] {
        try {
            return game._build_web_content_blocks();
        } catch (...) {
            collected = false;
            throw;
        }
    });
    // Only a state the page has been offered may stand for later frames: with no page
    // object yet, or blocks that could not be collected, the next frame builds again.
    if (bridge.sync(payload) && collected)
        synced_ = Sources{state, _tamber_overlay_capture, payload.contentBlocks};
    else
        synced_.reset();
}

// The frame loop may sleep only when this is false. Running feedback changes the screen by itself,
// and an empty `synced_` means the page still has to be offered a state, so both keep frames
// coming.
bool WebDomOverlay::next_frame_can_differ(const PlayView& play) const { return play.feedback_running || !synced_; }

bool WebDomOverlay::sources_unchanged(const ChoiceGame& game) const {
    const State state = game.play().state;
    // `synced_` is tested first because the comparisons after it read through it.
    if (!synced_ || synced_->state != state || !(synced_->capture == _tamber_overlay_capture)) return false;
    // Blocks count only in the states that send them.
    return !is_active_state(state) || synced_->blocks == game._web_content_blocks;
}

WebDomOverlay& attach_web_dom_overlay(ChoiceGame& game, std::string_view bundle, std::unique_ptr<OverlayHost> host) {
    // The renderer made next refers to the capture inside this overlay. Moving the unique_ptr into
    // attach moves only the pointer, so the overlay keeps its address and the reference stays
    // valid.
    auto overlay = std::make_unique<WebDomOverlay>(std::string(bundle), std::move(host));
    // Replaces the game's renderer, so its screen and language manager must exist by now: both are
    // dereferenced here.
    game.ui_renderer = std::make_unique<OverlayRenderer>(*game.screen, *game.language_manager, game.backend(),
                                                         overlay->_tamber_overlay_capture);
    return game.attach(std::move(overlay));
}

}  // namespace kelmiro
