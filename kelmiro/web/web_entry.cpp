#include "web/web_entry.hpp"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "constants.hpp"
#include "entry.hpp"
#include "game.hpp"
#include "text/json_text.hpp"
#include "media/web/canvas_font.hpp"
#include "media/web/frame_pacer.hpp"
#include "media/web/idle_work.hpp"
#include "media/web/persistent_folder.hpp"
#include "media/web/web_backend.hpp"
#include "media/web/web_sound_player.hpp"
#include "platform_utils.hpp"
#include "records/answer_log.hpp"
#include "senses/read_aloud.hpp"
#include "household/sense_settings.hpp"
#include "sessions/shared_session_logger.hpp"
#include "senses/sound_cues.hpp"
#include "web/page_bridge.hpp"
#include "web/players_web.hpp"
#include "web_dom_overlay.hpp"

namespace kelmiro {

namespace {

// The game's frame rate in the browser is the number itself, whatever FPS says.
constexpr int WEB_FPS = 60;

struct WebRun {
    media::WebBackend backend;
    std::unique_ptr<ChoiceGame> game;
    ChoiceGame* loop_game = nullptr;  // the object the overlay handed back
    const WebDomOverlay* overlay = nullptr;
    std::shared_ptr<ReadAloud> reader;
    media::WebFramePacer pacer{WEB_FPS};
    bool session_was_open = false;
    bool leaving = false;  // the page is going away: no later turn finishes a copy
    bool ended = false;
    // No animation frame is asked for: the last frame will repeat until something wakes it.
    bool asleep = false;
    // The sense settings of whoever plays; the sounds read them, the page changes them.
    std::shared_ptr<SenseSettingsKeeper> senses;
};

// Lives as long as the page: the browser calls back into it after run_web has returned.
WebRun* web_run = nullptr;

// Each row (a session's, an answer's) is committed to the browser's storage as it is
// written; a page going away gets no turn to finish that, so what is not committed yet
// is kept at once.
void keep_session_rows(const WebRun& run) {
    if (run.leaving) media::save_persistent_folder_now();
}

template <typename Step>
void guarded(Step&& step) {
    try {
        step();
    } catch (...) {
        // The clean-up goes on; the error that ended the loop is the one passed on.
    }
}

void clean_up(WebRun& run) {
    if (run.ended) return;
    run.ended = true;
    if (run.game) {
        guarded([&] { run.game->_finish_session("stopped"); });
        guarded([&] { run.game->session_logger->flush_pending(); });
        guarded([&] { keep_session_rows(run); });
    }
    guarded([&] { run.backend.shutdown(); });
}

[[noreturn]] void pass_on(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        page_bridge::throw_error(e.what());
    }
    std::rethrow_exception(error);
}

// One pass of the loop; false once the loop has ended.
bool run_one_frame(WebRun& run) {
    if (run.ended) return false;
    bool go_on = false;
    try {
        go_on = run.loop_game->run_frame(WEB_FPS);
        // A session row is appended only when a session closes; answer rows, committed as
        // they come, are kept by the same call when the page goes away.
        const bool open = run.game->session_active;
        if (run.session_was_open && !open) keep_session_rows(run);
        run.session_was_open = open;
    } catch (...) {
        const auto error = std::current_exception();
        clean_up(run);
        pass_on(error);
    }
    if (!go_on) clean_up(run);
    return go_on;
}

EM_BOOL on_animation_frame(double now_ms, void*) {
    WebRun& run = *web_run;
    if (run.ended) return EM_FALSE;
    if (!run.pacer.frame_due(now_ms)) return EM_TRUE;
    if (!run_one_frame(run)) return EM_FALSE;
    if (!run.overlay || run.overlay->next_frame_can_differ(run.loop_game->play())) return EM_TRUE;
    // Nothing can change by itself, but only a page that wakes the game with its actions
    // may let it sleep: any other host queues an action and waits for the next frame.
    if (!page_bridge::page_wakes_game()) return EM_TRUE;
    // A sleeping tab asks for no frames and runs no timers.
    run.asleep = true;
    run.pacer.rest();
    return EM_FALSE;
}

void wake_loop() {
    if (web_run == nullptr || !web_run->asleep || web_run->ended) return;
    web_run->asleep = false;
    emscripten_request_animation_frame_loop(on_animation_frame, nullptr);
}

// Closing or leaving the page is the browser's quit: the frame that meets it closes
// the session, and its row is saved while the page is still there.
void leave_page() {
    if (web_run == nullptr || web_run->ended || !web_run->loop_game) return;
    web_run->leaving = true;
    web_run->backend.push_event(media::Event::quit());
    run_one_frame(*web_run);
}

// The settings as the page's rows show them: what they are and how they are set now.
// Read from the file each time: another tab's change reaches the folder in memory.
JsonValue current_senses() {
    if (web_run == nullptr || !web_run->senses) return nullptr;
    web_run->senses->reload();
    return sense_settings_json(web_run->senses->current());
}

// A change from the page's rows (key: value, only the settings pressed), kept at once;
// true when it was kept in the player's folder. It goes over the file as it is now, so
// that another tab's change of another setting stays.
bool change_senses(std::string_view values_json) {
    if (web_run == nullptr || !web_run->senses) return false;
    web_run->senses->reload();
    SenseSettings next = web_run->senses->current();
    if (!read_sense_values_json(values_json, next)) return false;
    const bool saved = web_run->senses->change(next);
    // Turned off, reading stops at once.
    if (web_run->reader) web_run->reader->follow_settings();
    return saved;
}

}  // namespace

void run_web() {
    std::fputs(banner_text().c_str(), stdout);
    std::fflush(stdout);
    web_run = new WebRun();
    WebRun& run = *web_run;
    run.backend.set_on_event(wake_loop);
    try {
        run.game = std::make_unique<Game>(run.backend);
        run.loop_game = &apply_web_dom_overlay(*run.game, Game::BUNDLE_ID, &run.overlay);
        // A player picked on the page sends the rows to their own file from then on.
        players_web::start(*run.game, nullptr);
        // The settings of whoever plays live beside their session file (the guest's too).
        run.senses = std::make_shared<SenseSettingsKeeper>([g = run.game.get()] { return g->session_logger->log_dir; });
        // The sounds are made after the first frame, in the page's idle time.
        SoundCues& cues = run.game->attach(std::make_unique<SoundCues>(
            std::make_unique<media::WebSoundPlayer>(), [senses = run.senses] { return senses->current(); },
            SoundCues::Making::Later));
        media::when_idle([&cues] { return cues.make_next(); });
        run.reader = attach_read_aloud(*run.game, [senses = run.senses] { return senses->current(); });
        run.reader->set_controls_listener(page_bridge::tell_reading);
        // Each answer's row goes to the answers file beside the session file of whoever plays.
        attach_answer_log(*run.game, [senses = run.senses] { return senses->current().reading_on; });
    } catch (...) {
        const auto error = std::current_exception();
        clean_up(run);
        pass_on(error);
    }
    // Input, a page action, a resize or a change of visibility: the next animation frame
    // handles it, however long the loop has slept.
    const auto senses_file = [g = run.game.get()] { return (g->session_logger->log_dir / SENSE_SETTINGS_FILE).string(); };
    page_bridge::open({wake_loop, leave_page, current_senses, change_senses, senses_file});
    emscripten_request_animation_frame_loop(on_animation_frame, nullptr);
}

void start_web() {
    load_settings(std::nullopt);
    media::open_persistent_folder(default_session_dir().string(), [] { run_web(); }, page_bridge::tell_store_refused);
    // While the browser reads the saved folder, it finds the game's font.
    media::look_for_installed_canvas_font(get_font_name());
}

}  // namespace kelmiro
