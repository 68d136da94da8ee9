// The generic multiple-choice quiz engine: construction, frame loop, the play state
// machine with its input handling, and the drawing of every screen. A game supplies
// its identity (caption, session name, option columns) and a level manager.
// Portable: the platform is reached only through media::Backend.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "constants.hpp"
#include "language.hpp"
#include "levels.hpp"
#include "media/backend.hpp"
#include "shared_session_logger.hpp"
#include "ui.hpp"

namespace kelmiro {

// A style value of a content block as handed to the host page.
using StyleValue = std::variant<long long, double, std::string>;
// What callers may pass: colours are turned into CSS colour text.
using StyleInput = std::variant<long long, double, std::string, media::Color>;

// One positioned text block for the host page (browser build only).
struct ContentBlock {
    int x = 0, y = 0, w = 0, h = 0;
    std::string text;
    std::vector<std::pair<std::string, StyleValue>> style;  // in the order given
    friend bool operator==(const ContentBlock&, const ContentBlock&) = default;
};

// A loaded picture, or nothing for a load that failed.
using IconPtr = std::shared_ptr<const media::Image>;

class ChoiceGame;

// Lets the browser overlay wrap the per-frame update and draw; attached once at start.
class FrameWrapper {
public:
    virtual ~FrameWrapper() = default;
    virtual void update(ChoiceGame& game) = 0;  // calls game.own_update() itself
    virtual void draw(ChoiceGame& game) = 0;    // calls game.own_draw() itself
};

// Screens that a build puts before and beside the game's own (the players' chooser and
// settings on the desktop). Attached once; without one the game is as it always was.
class ScreenLayer {
public:
    virtual ~ScreenLayer() = default;
    // Sees every event but a quit first; true when it was the layer's, which the game then never sees.
    virtual bool handle_event(ChoiceGame& game, const media::Event& event) = 0;
    // True when the layer drew a screen of its own for this frame in place of the game's.
    virtual bool draw_screen(ChoiceGame& game) = 0;
    // Drawn over the game's own screen before the frame is shown.
    virtual void draw_over(ChoiceGame& game) = 0;
};

// Where collaborators come from; tests replace them, the game takes the defaults.
struct EngineOptions {
    std::function<std::unique_ptr<LevelSource>()> make_levels;  // default: LevelManager
    std::optional<std::filesystem::path> session_dir;           // default: the family's session_logs
    SessionLogger::Clock session_clock;                         // default: the system clock
};

class ChoiceGame {
public:
    struct Identity {
        std::string caption = "인지 훈련";
        std::string session_name = "choice_game";
        int option_columns = 2;
    };

    explicit ChoiceGame(media::Backend& backend, EngineOptions options = {});
    ChoiceGame(media::Backend& backend, Identity identity, EngineOptions options = {});
    virtual ~ChoiceGame();

    // Frame loop (desktop): until event handling returns false; then shuts the platform down.
    void run();
    // One pass: events, update, draw, wait for the clock. Returns the event handling's result.
    bool run_frame(int fps = FPS);

    bool handle_events();
    bool handle_events(const std::vector<media::Event>& events);
    void update();  // the wrapped update when an overlay is attached
    void draw();    // the wrapped draw when an overlay is attached
    void own_update();
    void own_draw();

    // Sends the rows of the next sessions to another folder (a player's own); refused
    // (false) while a session runs. The guest's folder is the one the logger started with.
    bool set_session_dir(const std::filesystem::path& folder);
    const std::filesystem::path& guest_session_dir() const { return guest_session_dir_; }

    void start_level(int level_index);
    void _ensure_session_started();
    void _finish_session(const std::string& status);
    void _start_new_game();
    void _go_next_level();
    void _advance_study();
    void _prepare_trial();
    void _layout(int option_count);
    void _handle_choice(int option_index);
    void _set_feedback(const std::string& message_key, media::Color color);
    void _advance_after_feedback();
    void _pointer_pressed(media::Point pointer_pos);
    void _handle_key(media::Key key);
    bool level_study_active() const;

    // Drawing of the play screen, study screens and content blocks.
    void _draw_gameplay();
    void _draw_study_screen();
    void _draw_center_text(const media::Rect& rect, const std::string& text, const media::Font& font, int font_size,
                           int weight = 800);
    void _reset_web_content_blocks();
    void _add_web_content_block(const media::Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style);
    std::vector<ContentBlock> _build_web_content_blocks() const;
    static StyleValue _css_color(const StyleInput& value);

    // A picture under assets/icons no larger than max_size either way, cached per (file, limit).
    IconPtr load_icon(const std::string& file_name, int max_size);

    const Identity identity;
    media::Backend& backend;
    media::Screen* screen = nullptr;
    std::unique_ptr<media::FrameClock> clock;
    std::unique_ptr<LanguageManager> language_manager;
    std::unique_ptr<LevelSource> level_manager;
    std::unique_ptr<UIRenderer> ui_renderer;
    std::string state;
    int feedback_timer = 0;
    std::string feedback_text;
    media::Color feedback_color;
    std::vector<media::Rect> option_rects;
    int keyboard_focus_index = 0;
    std::vector<std::string> summary_lines;
    int license_scroll_offset = 0;
    int total_score = 0;
    int total_trials = 0;
    bool pending_advance = false;
    bool study_phase = false;
    std::vector<StudyScreen> study_screens;
    int study_index = 0;
    std::unique_ptr<SessionLogger> session_logger;
    bool session_active = false;
    std::vector<ContentBlock> _web_content_blocks;
    std::optional<media::Rect> board_rect;
    std::optional<media::Rect> prompt_rect;

    std::unique_ptr<FrameWrapper> frame_wrapper;
    std::unique_ptr<ScreenLayer> screen_layer;

private:
    std::map<std::pair<std::string, int>, IconPtr> icon_cache_;
    std::filesystem::path guest_session_dir_;
};

// The record of one content block: the rectangle, the text, then the style keys in the
// order given, colours turned into CSS colour text.
ContentBlock make_content_block(const media::Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style);

}  // namespace kelmiro
