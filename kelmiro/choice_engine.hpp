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
#include "choice_engine_view.hpp"
#include "sessions/shared_session_logger.hpp"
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

// The one way to extend the engine: whatever a build attaches (the browser overlay, the
// players' screens, the sounds, the reading aloud) is one of these, told at fixed points
// of the frame in the order attached. Every hook does nothing unless overridden.
class Extension {
public:
    virtual ~Extension() = default;
    // Before the game's own update of the frame (the overlay carries out the page's action here).
    virtual void before_update(ChoiceGame& /*game*/) {}
    // After each update, with the view of play that it left; it must return at once (no
    // waiting for a device or a voice).
    virtual void on_play(const PlayView& /*play*/) {}
    // Sees every event but a quit first; true when it was the extension's, which the
    // game and later extensions then never see.
    virtual bool handle_event(ChoiceGame& /*game*/, const media::Event& /*event*/) { return false; }
    // Right after an answer was given, within the handling of its input (before a quit
    // queued behind it ends the session); play() is still the view of the update before.
    virtual void on_answer(ChoiceGame& /*game*/, const Answer& /*answer*/) {}
    // Every key pressed (not held), after the game has handled it, with play as the key
    // left it; the game itself ignores the keys that only an extension uses (R, read the
    // question again).
    virtual void on_key(const PlayView& /*play*/, media::Key /*key*/) {}
    // Before the game's own drawing of the frame.
    virtual void before_draw(ChoiceGame& /*game*/) {}
    // True when the extension drew a screen of its own for this frame in place of the game's.
    virtual bool draw_screen(ChoiceGame& /*game*/) { return false; }
    // Drawn over the game's own screen before the frame is shown.
    virtual void draw_over(ChoiceGame& /*game*/) {}
    // After the frame was shown.
    virtual void after_draw(ChoiceGame& /*game*/) {}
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
    void update();
    void draw();

    // Keeps the extension for the life of the game and hands it back to whoever attached it.
    template <class T>
    T& attach(std::unique_ptr<T> extension) {
        T& kept = *extension;
        extensions_.push_back(std::move(extension));
        return kept;
    }
    // The first attached extension of this kind, or none; for those who did not attach it.
    template <class T>
    T* find_extension() const {
        for (const auto& extension : extensions_) {
            if (auto* found = dynamic_cast<T*>(extension.get())) return found;
        }
        return nullptr;
    }
    // Play as the last update left it.
    const PlayView& play() const { return play_; }
    // Play as it is now, for whoever acts between updates.
    PlayView describe_play() const;
    // True while the question on the screen takes an answer (no study screen or text before it).
    bool answering() const;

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

    media::Backend& backend() { return backend_; }

    media::Screen* screen = nullptr;
    std::unique_ptr<media::FrameClock> clock;
    std::unique_ptr<LanguageManager> language_manager;
    std::unique_ptr<LevelSource> level_manager;
    std::unique_ptr<UIRenderer> ui_renderer;
    State state = State::menu;
    int feedback_timer = 0;
    std::string feedback_text;
    media::Color feedback_color;
    std::vector<media::Rect> option_rects;
    int keyboard_focus_index = 0;
    std::vector<std::string> summary_lines;
    int license_scroll_offset = 0;
    int total_score = 0;
    int total_trials = 0;
    // Questions put on the screen since the program began: tells one from the next, also
    // a question started again with the same level and number.
    long long questions_prepared = 0;
    bool pending_advance = false;
    bool study_phase = false;
    std::vector<StudyScreen> study_screens;
    int study_index = 0;
    std::unique_ptr<SessionLogger> session_logger;
    bool session_active = false;
    std::vector<ContentBlock> _web_content_blocks;
    std::optional<media::Rect> board_rect;
    std::optional<media::Rect> prompt_rect;

private:
    void own_update();
    void own_draw();
    bool extension_takes(const media::Event& event);

    const Identity identity_;
    media::Backend& backend_;
    std::vector<std::unique_ptr<Extension>> extensions_;
    std::optional<Answer> last_answer_;  // recorded by _handle_choice
    AnswerInput input_ = AnswerInput::keyboard;  // of the event being handled
    PlayView play_;
    std::map<std::pair<std::string, int>, IconPtr> icon_cache_;
    std::filesystem::path guest_session_dir_;
    MomentTracker moment_tracker_;
};

// The record of one content block: the rectangle, the text, then the style keys in the
// order given, colours turned into CSS colour text.
ContentBlock make_content_block(const media::Rect& rect, const std::string& text,
                                const std::vector<std::pair<std::string, StyleInput>>& style);

}  // namespace kelmiro
