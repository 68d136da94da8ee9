// Single-shot measurements of the desktop game on the real SDL2 backend, for the
// bench runner: frames of one state for callgrind's instruction count, and a whole
// game played through SDL's own event queue for the peak memory. Prints one JSON line.
//   kelmiro_probe frames <state> <count>
//   kelmiro_probe whole-game
//   kelmiro_probe overlay <state> <count>   the overlay's state handling of one frame, for callgrind
//   kelmiro_probe dump <folder>   one frame of every state as raw XRGB pixels, to compare
//                                 the pixels of two builds
#include <SDL.h>
#include <sys/resource.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "constants.hpp"
#include "game.hpp"
#include "game_scenes.hpp"
#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_screen.hpp"
#include "overlay_frame.hpp"

namespace kelmiro::bench {
namespace {

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

Scene scene_named(const std::string& name) {
    for (const Scene scene : ALL_SCENES)
        if (scene_state(scene) == name) return scene;
    throw std::invalid_argument("no state named " + name);
}

// Only the measured frames are counted: callgrind runs with --collect-atstart=no.
int count_frames(const std::string& state, int count) {
    ScratchDir logs;
    media::SdlBackend backend;
    Game game(backend, scene_options(logs.path()));
    enter(game, scene_named(state));
    for (int i = 0; i < 30; ++i) held_frame(game);
    CALLGRIND_TOGGLE_COLLECT;
    for (int i = 0; i < count; ++i) held_frame(game);
    CALLGRIND_TOGGLE_COLLECT;
    std::printf("{\"state\": \"%s\", \"frames\": %d, \"still_in_state\": %s}\n", state.c_str(), count,
                game.state == state ? "true" : "false");
    game._finish_session("stopped");
    backend.shutdown();
    return 0;
}

int dump_frames(const std::string& folder) {
    ScratchDir logs;
    media::SdlBackend backend;
    for (const Scene scene : ALL_SCENES) {
        Game game(backend, scene_options(logs.path()));
        enter(game, scene);
        for (int i = 0; i < 3; ++i) held_frame(game);
        const media::PixelScreen* pixels = &backend.window_screen();
        std::ofstream out(folder + "/" + scene_state(scene) + ".xrgb", std::ios::binary);
        for (int y = 0; y < pixels->height(); ++y)
            for (int x = 0; x < pixels->width(); ++x) {
                const std::uint32_t p = pixels->pixel(x, y);
                out.write(reinterpret_cast<const char*>(&p), sizeof p);
            }
        game._finish_session("stopped");
    }
    backend.shutdown();
    std::printf("{\"dumped\": %zu}\n", ALL_SCENES.size());
    return 0;
}

int count_overlay(const std::string& state, int count) {
    ScratchDir logs;
    media::SdlBackend backend;
    Game game(backend, scene_options(logs.path()));
    OverlayFrame overlay(game);
    enter(game, scene_named(state));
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
    ScratchDir logs;
    media::SdlBackend backend;
    auto game = std::make_unique<Game>(backend, scene_options(logs.path()));
    const long at_start = peak_rss_kb();
    long frames = 0;
    auto run_frames = [&](int n) {
        for (int i = 0; i < n; ++i, ++frames) frame(*game);
    };
    run_frames(10);
    for (int guard = 0; game->state != GAME_STATES::GAME_COMPLETE; ++guard) {
        if (guard > 1000) throw std::logic_error("the game did not come to its end");
        // Enter answers a question, starts a game or the next level; the feedback runs out by itself.
        push_key(SDLK_RETURN);
        run_frames(1);
        while (game->state == GAME_STATES::FEEDBACK) run_frames(1);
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
    const bool completed = game->state == GAME_STATES::LICENSE && game->total_trials == 100;
    game.reset();
    backend.shutdown();
    std::printf("{\"frames\": %ld, \"peak_rss_kb\": %ld, \"rss_after_start_kb\": %ld, \"whole_game\": %s}\n", frames,
                peak_rss_kb(), at_start, completed ? "true" : "false");
    return completed ? 0 : 1;
}

}  // namespace
}  // namespace kelmiro::bench

int main(int argc, char** argv) {
    kelmiro::load_settings(media::Size{1920, 1080});
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "frames" && argc == 4) return kelmiro::bench::count_frames(argv[2], std::atoi(argv[3]));
        if (mode == "whole-game" && argc == 2) return kelmiro::bench::whole_game();
        if (mode == "overlay" && argc == 4) return kelmiro::bench::count_overlay(argv[2], std::atoi(argv[3]));
        if (mode == "dump" && argc == 3) return kelmiro::bench::dump_frames(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kelmiro_probe: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kelmiro_probe frames|overlay <state> <count> | whole-game | dump <folder>\n");
    return 2;
}
