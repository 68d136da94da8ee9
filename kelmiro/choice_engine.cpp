// The quiz engine's construction, frame loop, input handling and play state machine.
// The drawing half lives in choice_engine_draw.cpp. Portable: the platform is reached
// only through media::Backend, pointer positions through platform_utils.
#include "choice_engine.hpp"

#include <algorithm>

#include "keyboard_nav.hpp"
#include "platform_utils.hpp"

namespace kelmiro {

ChoiceGame::ChoiceGame(media::Backend& backend, EngineOptions options)
    : ChoiceGame(backend, Identity{}, std::move(options)) {}

ChoiceGame::ChoiceGame(media::Backend& backend, Identity identity, EngineOptions options)
    : identity_(std::move(identity)), backend_(backend) {
    // The order matters from here on: the environment is set up before the backend starts, the
    // window opens after that, and the renderer comes last because it takes the screen and the
    // language manager by reference.
    setup_display_environment();
    backend_.start();
    // The browser's canvas keeps its size; the desktop window may be resized, which changes no layout.
    screen = &backend_.open_window(SCREEN_WIDTH, SCREEN_HEIGHT, !IS_WEB_PLATFORM);
    backend_.set_caption(identity_.caption);
    clock = backend_.make_clock();
    language_manager = std::make_unique<LanguageManager>();
    // An empty make_levels means the default LevelManager; a supplied function replaces the source
    // of questions for the whole life of the game.
    level_manager = options.make_levels ? options.make_levels() : std::make_unique<LevelManager>();
    ui_renderer = std::make_unique<UIRenderer>(*screen, *language_manager, backend_);

    state = State::menu;
    feedback_timer = 0;
    feedback_text.clear();
    feedback_color = COLORS::SUCCESS;
    option_rects.clear();
    keyboard_focus_index = 0;
    summary_lines.clear();
    license_scroll_offset = 0;
    total_score = 0;
    total_trials = 0;
    pending_advance = false;
    study_phase = false;
    study_screens.clear();
    study_index = 0;

    session_logger = std::make_unique<SessionLogger>(identity_.session_name, std::move(options.session_dir),
                                                     std::move(options.session_clock));
    // Remembered now, before set_session_dir can point the logger at another folder.
    guest_session_dir_ = session_logger->log_dir;
    session_active = false;
    _web_content_blocks.clear();
}

ChoiceGame::~ChoiceGame() = default;

// ---- Frame loop -------------------------------------------------------------------

void ChoiceGame::run() {
    // The platform is shut down only after the loop, so a caller that drives run_frame itself has
    // to do that on its own.
    while (run_frame(FPS)) {
    }
    backend_.shutdown();
}

bool ChoiceGame::run_frame(int fps) {
    // The frame that meets the quit event is still updated and drawn once.
    const std::vector<media::Event> events = backend_.poll_events();
    // Events come before the update and the drawing, so the effect of an input is visible in the
    // same frame.
    const bool keep_running = handle_events(events);
    update();
    draw();
    // Only input or a running timer changes what is shown: a frame without either has
    // shown everything there is until the next input.
    if (keep_running && events.empty() && feedback_timer == 0)
        clock->rest(fps, REST_LONGEST_MS);
    else
        clock->tick(fps);
    return keep_running;
}

void ChoiceGame::update() {
    // Whatever an extension changes here, such as giving an answer, is already part of the view
    // that on_play receives later in this update.
    for (const auto& extension : extensions_) extension->before_update(*this);
    own_update();
    play_ = describe_play();
    // describe_play leaves the moments at their default, so they are filled in after it and before
    // any extension sees the view. Views made between updates therefore carry none.
    play_.moments = moment_tracker_.after_update(play_);
    for (const auto& extension : extensions_) extension->on_play(play_);
}

// State::playing covers three things in turn: the study screens of the level, the study text of a
// question, and the question itself. Only the last accepts an answer.
bool ChoiceGame::answering() const { return state == State::playing && !level_study_active() && !study_phase; }

PlayView ChoiceGame::describe_play() const {
    PlayView play;
    play.state = state;
    play.answering = answering();
    play.feedback_running = feedback_timer > 0;
    play.in_level = state == State::playing || state == State::feedback;
    // The level manager is asked only while a level is on the screen; in other states the level
    // and trial keep their default values.
    if (play.in_level) {
        play.level = level_manager->get_level_info();
        play.trial = level_manager->get_current_trial();
    }
    // The last answer stays in place when the next question or a new game starts, so its presence
    // alone does not mean that it belongs to the current question.
    play.answer = last_answer_;
    play.feedback_text = feedback_text;
    return play;
}

void ChoiceGame::own_update() {
    if (feedback_timer > 0) {
        // The update in the frame of the answer already counts. A timer set to 3 while events are
        // handled is drawn at 2 and at 1, and the third update moves on before drawing.
        --feedback_timer;
        // Running out on the menu (after Esc during feedback) must change nothing.
        if (feedback_timer == 0 && state == State::feedback) _advance_after_feedback();
    }
}

// ---- Input ------------------------------------------------------------------------

bool ChoiceGame::extension_takes(const media::Event& event) {
    // Extensions are asked in the order attached, and the first to return true ends the search.
    for (const auto& extension : extensions_) {
        if (extension->handle_event(*this, event)) return true;
    }
    return false;
}

bool ChoiceGame::handle_events() { return handle_events(backend_.poll_events()); }

bool ChoiceGame::handle_events(const std::vector<media::Event>& events) {
    using Type = media::Event::Type;
    for (const media::Event& event : events) {
        // For an event that was taken, the rest of the loop is skipped too: input_ keeps its value
        // and on_key is not called.
        if (event.type != Type::Quit && extension_takes(event)) continue;
        switch (event.type) {
            case Type::Quit:
                // Whatever was queued behind the quit is dropped unhandled.
                _finish_session("stopped");
                return false;
            case Type::KeyDown:
                // A held key acts once.
                if (event.repeat) break;
                // Set before the key is handled, because _handle_choice copies it into the
                // recorded answer.
                input_ = AnswerInput::keyboard;
                _handle_key(event.key);
                // The view is built once, after _handle_key, and shared by all extensions; without
                // extensions the work is spared.
                if (!extensions_.empty()) {
                    const PlayView now = describe_play();
                    for (const auto& extension : extensions_) extension->on_key(now, event.key);
                }
                break;
            case Type::MouseButtonDown:
            case Type::FingerDown:
                if (event.type == Type::MouseButtonDown && event.button != 1) break;
                input_ = event.type == Type::FingerDown ? AnswerInput::touch : AnswerInput::mouse;
                // No position means that the press is ignored, though input_ has already changed.
                if (const auto pos = get_touch_pos(event, *screen)) _pointer_pressed(*pos);
                break;
            case Type::MouseWheel:
                if (state == State::license) {
                    // A positive wheel_y scrolls back towards the top and stops at 0: from offset
                    // 2, a step of 3 gives 0 and a step of -3 gives 5.
                    license_scroll_offset = std::max(0, license_scroll_offset - event.wheel_y);
                }
                break;
            case Type::TextInput:
            case Type::TextEditing:
            case Type::Other:
                break;
        }
    }
    return true;
}

void ChoiceGame::_handle_key(media::Key key) {
    using media::Key;
    if (key == Key::I) {
        if (state == State::menu) state = State::license;
        return;
    }
    if (key == Key::Escape) {
        // Escape does nothing on the menu or on the two completion screens. Leaving during
        // feedback keeps the timer running, which own_update and _start_new_game allow for.
        if (state == State::license) {
            state = State::menu;
        } else if (state == State::playing || state == State::feedback) {
            _finish_session("stopped");
            state = State::menu;
        }
        return;
    }
    if (key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down) {
        // The arrows work from the laid-out rectangles, so they act only while the options can be
        // answered.
        if (answering()) keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, key);
        return;
    }
    // The keypad's Enter is deliberately not an answer key.
    if (key == Key::Space || key == Key::Return) {
        if (state == State::menu) {
            _start_new_game();
        } else if (state == State::playing) {
            // The order matters because study_phase may already be set while study screens remain.
            // With two screens and a study text, the first two presses turn the screens, the third
            // clears the text and the fourth answers. During feedback no branch matches, so the
            // press is ignored.
            if (level_study_active()) {
                _advance_study();
            } else if (study_phase) {
                study_phase = false;
            } else {
                _handle_choice(keyboard_focus_index);
            }
        } else if (state == State::level_complete) {
            _go_next_level();
        } else if (state == State::game_complete) {
            state = State::menu;
        }
    }
}

void ChoiceGame::_pointer_pressed(media::Point pointer_pos) {
    if (state == State::menu) {
        _start_new_game();
    } else if (state == State::playing) {
        if (level_study_active()) {
            _advance_study();
        } else if (study_phase) {
            study_phase = false;
        } else {
            // A press between the buttons does nothing. The loop stops at the first hit, since
            // _handle_choice runs extension hooks and the rectangles should not be read again
            // after that.
            for (std::size_t i = 0; i < option_rects.size(); ++i) {
                if (option_rects[i].collidepoint(pointer_pos.x, pointer_pos.y)) {
                    _handle_choice(static_cast<int>(i));
                    break;
                }
            }
        }
    } else if (state == State::level_complete) {
        _go_next_level();
    } else if (state == State::game_complete || state == State::license) {
        state = State::menu;
    }
}

// ---- Sessions ---------------------------------------------------------------------

void ChoiceGame::_ensure_session_started() {
    // Each level start calls this, so one session spans all levels of a game and only the first
    // call opens it.
    if (session_active) return;
    session_logger->start(language_manager->get_current_language());
    session_active = true;
}

bool ChoiceGame::set_session_dir(const std::filesystem::path& folder) {
    // The folder cannot change halfway through a session, so that its rows stay together.
    if (session_active) return false;
    session_logger->set_folder(folder);
    return true;
}

void ChoiceGame::_finish_session(const std::string& status) {
    // Makes a second finish harmless: a quit after the last level was completed does not overwrite
    // "completed" with "stopped".
    if (!session_active) return;
    session_logger->finish(status);
    session_active = false;
}

// ---- Levels and questions -----------------------------------------------------------

void ChoiceGame::_start_new_game() {
    total_score = 0;
    total_trials = 0;
    // A feedback still running from an abandoned game must not show in the new one.
    feedback_timer = 0;
    feedback_text.clear();
    start_level(0);
}

void ChoiceGame::_go_next_level() {
    // The manager moves on first, and the index it then reports is what start_level receives.
    level_manager->next_level();
    start_level(level_manager->get_current_level());
}

void ChoiceGame::start_level(int level_index) {
    _ensure_session_started();
    // The study screens and the first question are read from the manager, so it must have switched
    // to the level before either is fetched.
    level_manager->start_level(level_index);
    study_screens = level_manager->get_study_screens();
    study_index = 0;
    _prepare_trial();
}

bool ChoiceGame::level_study_active() const {
    // With two screens this holds for index 0 and 1 and ends at 2. _advance_study has no bound of
    // its own, so callers check this first.
    return !study_screens.empty() && study_index < static_cast<int>(study_screens.size());
}

void ChoiceGame::_advance_study() { ++study_index; }

void ChoiceGame::_prepare_trial() {
    const Trial& trial = level_manager->get_current_trial();
    // Makes exactly one rectangle for each option; _handle_choice relies on this when it checks an
    // index.
    _layout(static_cast<int>(trial.options.size()));
    keyboard_focus_index = 0;
    pending_advance = false;
    study_phase = !trial.study_text.empty();
    state = State::playing;
    ++questions_prepared;
}

void ChoiceGame::_layout(int option_count) {
    // With a SCREEN_WIDTH of 1280, say, the board is 1120 wide and starts at x = 80.
    const int board_width = std::min(1120, SCREEN_WIDTH - 80);
    const int board_x = (SCREEN_WIDTH - board_width) / 2;
    board_rect = media::Rect{board_x, 130, board_width, 280};
    prompt_rect = board_rect->inflate(-56, -56);

    const int columns = identity_.option_columns;
    // Rounds up: 5 options in 2 columns give (5 + 1) / 2 = 3 rows. The minimum of 1 keeps the
    // height calculation below from dividing by zero when there are no options. The column count
    // must be at least 1.
    const int rows = std::max(1, (option_count + columns - 1) / columns);
    const int gap = 24;
    const int button_width = (board_width - gap * (columns - 1)) / columns;
    const int available_height = SCREEN_HEIGHT - board_rect->bottom() - 64;
    // The space is shared out after the gaps are taken off, then held between 88 and 126. With 246
    // available, two rows get (246 - 24) / 2 = 111 each, while three would get 66 and are raised
    // to 88.
    const int button_height = std::max(88, std::min(126, (available_height - gap * (rows - 1)) / rows));
    const int top = board_rect->bottom() + 26;

    option_rects.clear();
    for (int i = 0; i < option_count; ++i) {
        // Filled row by row: in two columns, index 3 lands in row 1, column 1.
        const int row = i / columns;
        const int column = i % columns;
        option_rects.push_back({board_x + column * (button_width + gap), top + row * (button_height + gap),
                                button_width, button_height});
    }
}

void ChoiceGame::_handle_choice(int option_index) {
    // Repeated here although the input handlers check it too, because the method is public and may
    // be called directly. After an answer the state is feedback, so a second one for the same
    // question is dropped.
    if (state != State::playing || level_study_active() || study_phase) return;
    if (option_index < 0 || option_index >= static_cast<int>(option_rects.size())) return;

    // The manager moves to the next question only when the feedback ends, so the level info and
    // the trial read below still belong to the question just answered.
    const bool correct = level_manager->check_answer(option_index);
    const LevelInfo info = level_manager->get_level_info();
    last_answer_ = Answer{correct, info.level, info.question, option_index,
                          level_manager->get_current_trial().options[static_cast<std::size_t>(option_index)], input_};
    ++total_trials;
    if (correct) {
        ++total_score;
        session_logger->increment("correct_actions");
        _set_feedback("correct", COLORS::SUCCESS);
    } else {
        session_logger->increment("wrong_actions");
        _set_feedback("wrong", COLORS::ERROR);
    }
    session_logger->set_metric("score", total_score);
    pending_advance = true;
    state = State::feedback;
    // Comes last so that the hooks find the score, the feedback and the state already settled.
    for (const auto& extension : extensions_) extension->on_answer(*this, *last_answer_);
}

void ChoiceGame::_set_feedback(const std::string& message_key, media::Color color) {
    // The text is looked up once and copied, so a change of language during the feedback does not
    // alter it.
    feedback_text = std::string(language_manager->get_text(message_key));
    feedback_color = color;
    // The browser's toast runs one second.
    feedback_timer = IS_WEB_PLATFORM ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION;
}

void ChoiceGame::_advance_after_feedback() {
    if (!pending_advance) return;
    // A false result means that the level has no further question; the state then changes to one
    // of the completion screens.
    if (level_manager->next_trial()) {
        _prepare_trial();
        return;
    }
    const LevelInfo info = level_manager->get_level_info();
    // Shows the score of this level as the manager counts it, not total_score, which runs across
    // levels.
    summary_lines = {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
    if (level_manager->is_last_level()) {
        state = State::game_complete;
        // Only the last level closes the session. After the others it stays open, and the next
        // level continues it.
        _finish_session("completed");
    } else {
        state = State::level_complete;
    }
}

}  // namespace kelmiro
