// Benchmarks of a desktop frame in every state on the real SDL2 backend (as played,
// where a frame that equals the last draws nothing; drawn and shown whole; and one in
// which only the focus ring moves), of the overlay's per-frame state handling, and of
// the pixel floor that no frame can beat
// (filling and copying one 1440 x 900 frame). The video driver comes from the
// environment (SDL_VIDEODRIVER, SDL_FRAMEBUFFER_ACCELERATION), so one binary measures
// every driver; nothing here fails on a time.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "constants.hpp"
#include "game.hpp"
#include "game_driver.hpp"
#include "media/damage_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "overlay_frame.hpp"
#include "web_dom_overlay.hpp"

namespace kelmiro::bench {
namespace {

constexpr int WIDTH = 1440, HEIGHT = 900;

void pixel_floor(benchmark::State& state) {
    const std::size_t count = static_cast<std::size_t>(WIDTH) * HEIGHT;
    std::vector<std::uint32_t> frame(count), window(count);
    std::uint32_t colour = 0xfcfbf5;
    for (auto _ : state) {
        std::fill_n(frame.data(), count, colour);
        std::memcpy(window.data(), frame.data(), count * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
        colour ^= 1;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * count * 8));
}

// One backend for the whole run: SDL starts once, as in the program.
media::SdlBackend& backend() {
    static media::SdlBackend instance;
    return instance;
}

void desktop_frame(benchmark::State& state, Scene scene) {
    TempDir logs;
    auto game = std::make_unique<Game>(backend(), scene_options(logs.path()));
    enter_scene(*game, scene);
    for (int i = 0; i < 30; ++i) play_held_frame(*game);  // first frames open font caches and the window's buffers
    for (auto _ : state) play_held_frame(*game);
    if (state_name(game->state) != scene_name(scene)) state.SkipWithError("the scene changed while it was measured");
    state.SetLabel(SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?");
    game->_finish_session("stopped");
}

void full_redraw(benchmark::State& state, Scene scene) {
    TempDir logs;
    auto game = std::make_unique<Game>(backend(), scene_options(logs.path()));
    enter_scene(*game, scene);
    for (int i = 0; i < 30; ++i) play_held_frame(*game);
    for (auto _ : state) {
        backend().damage_screen().invalidate();
        play_held_frame(*game);
    }
    if (state_name(game->state) != scene_name(scene)) state.SkipWithError("the scene changed while it was measured");
    game->_finish_session("stopped");
}

// The focus goes right and left again in turns: each frame draws and shows only the two rings' places.
void focus_move(benchmark::State& state) {
    TempDir logs;
    auto game = std::make_unique<Game>(backend(), scene_options(logs.path()));
    enter_scene(*game, Scene::Playing);
    for (int i = 0; i < 30; ++i) play_held_frame(*game);
    double shown = 0;
    bool right = true;
    for (auto _ : state) {
        game->handle_events({media::Event::key_down(right ? media::Key::Right : media::Key::Left)});
        right = !right;
        play_held_frame(*game);
        for (const media::Rect& r : backend().damage_screen().last_rects())
            shown += static_cast<double>(r.width) * r.height;
    }
    if (game->state != State::playing) state.SkipWithError("the question was answered while it was measured");
    const double area = static_cast<double>(game->screen->width()) * game->screen->height();
    state.counters["shown_share"] = shown / area / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
    game->_finish_session("stopped");
}

void overlay_state(benchmark::State& state, Scene scene) {
    TempDir logs;
    auto game = std::make_unique<Game>(backend(), scene_options(logs.path()));
    OverlayFrame overlay(*game);
    enter_scene(*game, scene);
    overlay.capture_frame();
    for (auto _ : state) overlay.hand_over();
    state.counters["setState"] = static_cast<double>(overlay.handed_over());
    state.counters["json_bytes"] = static_cast<double>(overlay.last_text_size());
    game->_finish_session("stopped");
}

void register_all() {
    benchmark::RegisterBenchmark("pixel_floor", pixel_floor);
    for (const Scene scene : STATE_SCENES) {
        benchmark::RegisterBenchmark(("desktop_frame/" + scene_name(scene)).c_str(), desktop_frame, scene);
        benchmark::RegisterBenchmark(("full_redraw/" + scene_name(scene)).c_str(), full_redraw, scene);
    }
    benchmark::RegisterBenchmark("focus_move", focus_move);
    for (const Scene scene : {Scene::Menu, Scene::Playing, Scene::Feedback, Scene::LevelComplete}) {
        benchmark::RegisterBenchmark(("overlay_state/" + scene_name(scene)).c_str(), overlay_state, scene);
    }
}

}  // namespace
}  // namespace kelmiro::bench

int main(int argc, char** argv) {
    // The figures are for a 1440 x 900 screen whatever display the machine has.
    kelmiro::load_settings(media::Size{1920, 1080});
    kelmiro::bench::register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kelmiro::bench::backend().shutdown();
    return 0;
}
