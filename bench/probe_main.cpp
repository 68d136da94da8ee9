// Single-shot measurements of the desktop game on the real SDL2 backend, for the
// bench runner: frames of one state for callgrind's instruction count, and a whole
// game played through SDL's own event queue for the peak memory. Prints one JSON line.
//   kelmiro_probe frames <state> <count>   frames as played: an unchanged frame draws nothing
//   kelmiro_probe full <state> <count>     every frame drawn and shown whole (state may be "study")
//   kelmiro_probe idle <state> <seconds>   the real frame loop with its clock, for CPU time,
//                                          presents and the clock's wake-ups
//   kelmiro_probe whole-game
//   kelmiro_probe overlay <state> <count>   the overlay's state handling of one frame, for callgrind
//   kelmiro_probe dump <folder>   one frame of every state as raw XRGB pixels, to compare
//                                 the pixels of two builds
//   kelmiro_probe session-append <count>   appends to session files of 0, 10 and 200 MB
//   kelmiro_probe players-shot <chooser.png> <start.png>   the window as a household with
//                                 four players sees it: the chooser, and the start screen
//                                 once one of them is picked
#include <SDL.h>
#include <SDL_image.h>
#include <sys/resource.h>
#include <time.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "constants.hpp"
#include "game.hpp"
#include "game_driver.hpp"
#include "media/damage_screen.hpp"
#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_screen.hpp"
#include "overlay_frame.hpp"
#include "players/player_screens.hpp"
#include "session_append.hpp"

namespace kelmiro::bench {
namespace {

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The scene by its state's name, or the 13-line study screen as "study".
std::unique_ptr<Game> game_in(media::SdlBackend& backend, const TempDir& logs, const std::string& state) {
    const Scene scene = scene_named(state);
    auto game = std::make_unique<Game>(backend, scene_options(logs.path(), scene));
    enter_scene(*game, scene);
    return game;
}

// Only the measured frames are counted: callgrind runs with --collect-atstart=no.
int count_frames(const std::string& state, int count, bool whole) {
    TempDir logs;
    media::SdlBackend backend;
    std::unique_ptr<Game> made = game_in(backend, logs, state);
    Game& game = *made;
    auto one = [&] {
        if (whole) backend.damage_screen().invalidate();
        play_held_frame(game);
    };
    for (int i = 0; i < 30; ++i) one();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; ++i) one();
    CALLGRIND_TOGGLE_COLLECT;
    const bool held = in_scene(game, scene_named(state));
    std::printf("{\"state\": \"%s\", \"frames\": %d, \"still_in_state\": %s}\n", state.c_str(), count,
                held ? "true" : "false");
    game._finish_session("stopped");
    backend.shutdown();
    return 0;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double monotonic_seconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The frame loop as the program runs it, clock included, on a screen that stands
// still: CPU time of this process, frames presented, and the sleeps the clock asked
// for (voluntary context switches, which also count any other wait of the frame).
int idle(const std::string& state, double duration) {
    TempDir logs;
    media::SdlBackend backend;
    std::unique_ptr<Game> made = game_in(backend, logs, state);
    Game& game = *made;
    for (int i = 0; i < 30; ++i) game.run_frame();
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const double start = monotonic_seconds();
    long frames = 0, presents = 0;
    while (monotonic_seconds() - start < duration) {
        if (game.state == State::feedback && game.feedback_timer <= 1) game.feedback_timer = FEEDBACK_DURATION;
        game.run_frame();
        ++frames;
        presents += backend.damage_screen().last_rects().empty() ? 0 : 1;
    }
    const double wall = monotonic_seconds() - start;
    getrusage(RUSAGE_SELF, &after);
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    std::printf("{\"state\": \"%s\", \"seconds\": %.3f, \"frames\": %ld, \"cpu_share\": %.5f, \"presents\": %ld, "
                "\"wakeups_per_frame\": %.3f}\n",
                state.c_str(), wall, frames, cpu / wall, presents,
                static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / static_cast<double>(std::max(frames, 1L)));
    game._finish_session("stopped");
    backend.shutdown();
    return 0;
}

int dump_frames(const std::string& folder) {
    TempDir logs;
    media::SdlBackend backend;
    for (const Scene scene : STATE_SCENES) {
        Game game(backend, scene_options(logs.path()));
        enter_scene(game, scene);
        for (int i = 0; i < 3; ++i) play_held_frame(game);
        const media::PixelScreen* pixels = &backend.window_screen();
        std::ofstream out(folder + "/" + scene_name(scene) + ".xrgb", std::ios::binary);
        for (int y = 0; y < pixels->height(); ++y)
            for (int x = 0; x < pixels->width(); ++x) {
                const std::uint32_t p = pixels->pixel(x, y);
                out.write(reinterpret_cast<const char*>(&p), sizeof p);
            }
        // A folder that is missing or full must not pass for frames to compare.
        out.close();
        if (!out) {
            std::fprintf(stderr, "kelmiro_probe: cannot write %s/%s.xrgb\n", folder.c_str(), scene_name(scene).c_str());
            backend.shutdown();
            return 1;
        }
        game._finish_session("stopped");
    }
    backend.shutdown();
    std::printf("{\"dumped\": %zu}\n", STATE_SCENES.size());
    return 0;
}

int count_overlay(const std::string& state, int count) {
    TempDir logs;
    media::SdlBackend backend;
    Game game(backend, scene_options(logs.path()));
    OverlayFrame overlay(game);
    enter_scene(game, scene_named(state));
    overlay.capture_frame();
    for (int i = 0; i < 5; ++i) overlay.hand_over();
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; ++i) overlay.hand_over();
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("{\"state\": \"%s\", \"frames\": %d, \"json_bytes\": %zu}\n", state.c_str(), count,
                overlay.last_text_size());
    game._finish_session("stopped");
    backend.shutdown();
    return 0;
}

void push_key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// Every frame drawn and presented as in play, the keys going through SDL's queue; only
// the wait for the frame clock is left out, which changes nothing in memory.
int whole_game() {
    TempDir logs;
    media::SdlBackend backend;
    auto game = std::make_unique<Game>(backend, scene_options(logs.path()));
    const long at_start = peak_rss_kb();
    long frames = 0;
    auto run_frames = [&](int n) {
        for (int i = 0; i < n; ++i, ++frames) play_frame(*game);
    };
    run_frames(10);
    for (int guard = 0; game->state != State::game_complete; ++guard) {
        if (guard > 1000) throw std::logic_error("the game did not come to its end");
        // Enter answers a question, starts a game or the next level; the feedback runs out by itself.
        push_key(SDLK_RETURN);
        run_frames(1);
        while (game->state == State::feedback) run_frames(1);
        run_frames(2);
    }
    run_frames(10);
    // Into the guide and a long scroll, the one screen that grows with its input.
    push_key(SDLK_RETURN);
    run_frames(2);
    push_key(SDLK_i);
    for (int i = 0; i < 120; ++i) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.y = -3;
        SDL_PushEvent(&wheel);
        run_frames(1);
    }
    const bool completed = game->state == State::license && game->total_trials == 100;
    game.reset();
    backend.shutdown();
    std::printf("{\"frames\": %ld, \"peak_rss_kb\": %ld, \"rss_after_start_kb\": %ld, \"whole_game\": %s}\n", frames,
                peak_rss_kb(), at_start, completed ? "true" : "false");
    return completed ? 0 : 1;
}

// The window's surface as last shown, as a PNG file.
bool save_window(media::SdlBackend& backend, const std::string& file) {
    SDL_Surface* surface = SDL_GetWindowSurface(backend.window());
    if (surface != nullptr && IMG_SavePNG(surface, file.c_str()) == 0) return true;
    std::fprintf(stderr, "kelmiro_probe: cannot write %s: %s\n", file.c_str(), IMG_GetError());
    return false;
}

int players_shot(const std::string& chooser_file, const std::string& start_file) {
    TempDir logs;
    std::filesystem::create_directories(players::players_dir(logs.path()));
    std::ofstream(players::list_file(logs.path()), std::ios::binary)
        << "id,name\r\n1,김영희\r\n2,박철수\r\n3,이순자\r\n4,Anne\r\n";
    media::SdlBackend backend;
    auto game = std::make_unique<Game>(backend, scene_options(logs.path()));
    attach_player_screens(*game);
    for (int i = 0; i < 3; ++i) play_frame(*game);
    bool saved = save_window(backend, chooser_file);
    push_key(SDLK_RETURN);
    for (int i = 0; i < 3; ++i) play_frame(*game);
    saved = save_window(backend, start_file) && saved;
    game.reset();
    backend.shutdown();
    return saved ? 0 : 1;
}

}  // namespace
}  // namespace kelmiro::bench

int main(int argc, char** argv) {
    kelmiro::load_settings(media::Size{1920, 1080});
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "frames" && argc == 4) return kelmiro::bench::count_frames(argv[2], std::atoi(argv[3]), false);
        if (mode == "full" && argc == 4) return kelmiro::bench::count_frames(argv[2], std::atoi(argv[3]), true);
        if (mode == "idle" && argc == 4) return kelmiro::bench::idle(argv[2], std::atof(argv[3]));
        if (mode == "whole-game" && argc == 2) return kelmiro::bench::whole_game();
        if (mode == "overlay" && argc == 4) return kelmiro::bench::count_overlay(argv[2], std::atoi(argv[3]));
        if (mode == "dump" && argc == 3) return kelmiro::bench::dump_frames(argv[2]);
        if (mode == "session-append" && argc == 3) return kelmiro::bench::time_session_appends(std::atoi(argv[2]));
        if (mode == "players-shot" && argc == 4) return kelmiro::bench::players_shot(argv[2], argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelmiro_probe: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kelmiro_probe frames|full|overlay <state> <count> | idle <state> <seconds> | whole-game | dump <folder> | session-append <count> | players-shot <chooser.png> <start.png>\n");
    return 2;
}
