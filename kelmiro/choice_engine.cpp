// The quiz engine's construction, frame loop, input handling and play state machine.
// The drawing half lives in choice_engine_draw.cpp. Portable: the platform is reached
// only through media::Backend, pointer positions through platform_utils.
#include "choice_engine.hpp"

#include <algorithm>

#include "keyboard_nav.hpp"
#include "platform_utils.hpp"

namespace kelmiro {

ChoiceGame::ChoiceGame(media::Backend& backend_, EngineOptions options)
    : ChoiceGame(backend_, Identity{}, std::move(options)) {}

ChoiceGame::ChoiceGame(media::Backend& backend_, Identity identity_, EngineOptions options)
    : identity(std::move(identity_)), backend(backend_) {
    setup_display_environment();
    backend.start();
    // The browser's canvas keeps its size; the desktop window may be resized, which changes no layout.
    screen = &backend.open_window(SCREEN_WIDTH, SCREEN_HEIGHT, !IS_WEB_PLATFORM);
    backend.set_caption(identity.caption);
    clock = backend.make_clock();
    language_manager = std::make_unique<LanguageManager>();
    level_manager = options.make_levels ? options.make_levels() : std::make_unique<LevelManager>();
    ui_renderer = std::make_unique<UIRenderer>(*screen, *language_manager, backend);

    state = std::string(GAME_STATES::MENU);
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

    session_logger = std::make_unique<SessionLogger>(identity.session_name, std::move(options.session_dir),
                                                     std::move(options.session_clock));
    guest_session_dir_ = session_logger->log_dir;
    session_active = false;
    _web_content_blocks.clear();
}

ChoiceGame::~ChoiceGame() = default;

// ---- Frame loop -------------------------------------------------------------------

void ChoiceGame::run() {
    while (run_frame(FPS)) {
    }
    backend.shutdown();
}

bool ChoiceGame::run_frame(int fps) {
    // The frame that meets the quit event is still updated and drawn once.
    const bool keep_running = handle_events();
    update();
    draw();
    clock->tick(fps);
    return keep_running;
}

void ChoiceGame::update() {
    if (frame_wrapper) {
        frame_wrapper->update(*this);
    } else {
        own_update();
    }
    if (observers.empty()) return;
    const std::vector<Moment> moments = moment_tracker_.after_update(*this);
    if (moments.empty()) return;
    for (const auto& observer : observers) observer->on_moments(*this, moments);
}

void ChoiceGame::own_update() {
    if (feedback_timer > 0) {
        --feedback_timer;
        // Running out on the menu (after Esc during feedback) must change nothing.
        if (feedback_timer == 0 && state == GAME_STATES::FEEDBACK) _advance_after_feedback();
    }
}

// ---- Input ------------------------------------------------------------------------

bool ChoiceGame::handle_events() { return handle_events(backend.poll_events()); }

bool ChoiceGame::handle_events(const std::vector<media::Event>& events) {
    using Type = media::Event::Type;
    for (const media::Event& event : events) {
        if (screen_layer && event.type != Type::Quit && screen_layer->handle_event(*this, event)) continue;
        switch (event.type) {
            case Type::Quit:
                // Whatever was queued behind the quit is dropped unhandled.
                _finish_session("stopped");
                return false;
            case Type::KeyDown:
                // A held key acts once.
                if (event.repeat) break;
                _handle_key(event.key);
                for (const auto& observer : observers) observer->on_key(*this, event.key);
                break;
            case Type::MouseButtonDown:
                if (event.button != 1) break;
                [[fallthrough]];
            case Type::FingerDown:
                if (const auto pos = get_touch_pos(event, *screen)) _pointer_pressed(*pos);
                break;
            case Type::MouseWheel:
                if (state == GAME_STATES::LICENSE) {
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
    const bool answering = state == GAME_STATES::PLAYING && !level_study_active() && !study_phase;

    if (key == Key::I) {
        if (state == GAME_STATES::MENU) state = std::string(GAME_STATES::LICENSE);
        return;
    }
    if (key == Key::Escape) {
        if (state == GAME_STATES::LICENSE) {
            state = std::string(GAME_STATES::MENU);
        } else if (state == GAME_STATES::PLAYING || state == GAME_STATES::FEEDBACK) {
            _finish_session("stopped");
            state = std::string(GAME_STATES::MENU);
        }
        return;
    }
    if (key == Key::Left || key == Key::Right || key == Key::Up || key == Key::Down) {
        if (answering) keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, key);
        return;
    }
    // The keypad's Enter is deliberately not an answer key.
    if (key == Key::Space || key == Key::Return) {
        if (state == GAME_STATES::MENU) {
            _start_new_game();
        } else if (state == GAME_STATES::PLAYING) {
            if (level_study_active()) {
                _advance_study();
            } else if (study_phase) {
                study_phase = false;
            } else {
                _handle_choice(keyboard_focus_index);
            }
        } else if (state == GAME_STATES::LEVEL_COMPLETE) {
            _go_next_level();
        } else if (state == GAME_STATES::GAME_COMPLETE) {
            state = std::string(GAME_STATES::MENU);
        }
    }
}

void ChoiceGame::_pointer_pressed(media::Point pointer_pos) {
    if (state == GAME_STATES::MENU) {
        _start_new_game();
    } else if (state == GAME_STATES::PLAYING) {
        if (level_study_active()) {
            _advance_study();
        } else if (study_phase) {
            study_phase = false;
        } else {
            for (std::size_t i = 0; i < option_rects.size(); ++i) {
                if (option_rects[i].collidepoint(pointer_pos.x, pointer_pos.y)) {
                    _handle_choice(static_cast<int>(i));
                    break;
                }
            }
        }
    } else if (state == GAME_STATES::LEVEL_COMPLETE) {
        _go_next_level();
    } else if (state == GAME_STATES::GAME_COMPLETE || state == GAME_STATES::LICENSE) {
        state = std::string(GAME_STATES::MENU);
    }
}

// ---- Sessions ---------------------------------------------------------------------

void ChoiceGame::_ensure_session_started() {
    if (session_active) return;
    session_logger->start(language_manager->get_current_language());
    session_active = true;
}

bool ChoiceGame::set_session_dir(const std::filesystem::path& folder) {
    if (session_active) return false;
    session_logger->set_folder(folder);
    return true;
}

void ChoiceGame::_finish_session(const std::string& status) {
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
    level_manager->next_level();
    start_level(level_manager->get_current_level());
}

void ChoiceGame::start_level(int level_index) {
    _ensure_session_started();
    level_manager->start_level(level_index);
    study_screens = level_manager->get_study_screens();
    study_index = 0;
    _prepare_trial();
}

bool ChoiceGame::level_study_active() const {
    return !study_screens.empty() && study_index < static_cast<int>(study_screens.size());
}

void ChoiceGame::_advance_study() { ++study_index; }

void ChoiceGame::_prepare_trial() {
    const Trial& trial = level_manager->get_current_trial();
    _layout(static_cast<int>(trial.options.size()));
    keyboard_focus_index = 0;
    pending_advance = false;
    study_phase = !trial.study_text.empty();
    state = std::string(GAME_STATES::PLAYING);
}

void ChoiceGame::_layout(int option_count) {
    const int board_width = std::min(1120, SCREEN_WIDTH - 80);
    const int board_x = (SCREEN_WIDTH - board_width) / 2;
    board_rect = media::Rect{board_x, 130, board_width, 280};
    prompt_rect = board_rect->inflate(-56, -56);

    const int columns = identity.option_columns;
    const int rows = std::max(1, (option_count + columns - 1) / columns);
    const int gap = 24;
    const int button_width = (board_width - gap * (columns - 1)) / columns;
    const int available_height = SCREEN_HEIGHT - board_rect->bottom() - 64;
    const int button_height = std::max(88, std::min(126, (available_height - gap * (rows - 1)) / rows));
    const int top = board_rect->bottom() + 26;

    option_rects.clear();
    for (int i = 0; i < option_count; ++i) {
        const int row = i / columns;
        const int column = i % columns;
        option_rects.push_back({board_x + column * (button_width + gap), top + row * (button_height + gap),
                                button_width, button_height});
    }
}

void ChoiceGame::_handle_choice(int option_index) {
    if (state != GAME_STATES::PLAYING || level_study_active() || study_phase) return;
    if (option_index < 0 || option_index >= static_cast<int>(option_rects.size())) return;

    const bool correct = level_manager->check_answer(option_index);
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
    state = std::string(GAME_STATES::FEEDBACK);
}

void ChoiceGame::_set_feedback(const std::string& message_key, media::Color color) {
    feedback_text = std::string(language_manager->get_text(message_key));
    feedback_color = color;
    // The browser's toast runs one second.
    feedback_timer = IS_WEB_PLATFORM ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION;
}

void ChoiceGame::_advance_after_feedback() {
    if (!pending_advance) return;
    if (level_manager->next_trial()) {
        _prepare_trial();
        return;
    }
    const LevelInfo info = level_manager->get_level_info();
    summary_lines = {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
    if (level_manager->is_last_level()) {
        state = std::string(GAME_STATES::GAME_COMPLETE);
        _finish_session("completed");
    } else {
        state = std::string(GAME_STATES::LEVEL_COMPLETE);
    }
}

}  // namespace kelmiro
