// The frame clock's rest on SDL's X11 driver, with a window on an X server of the test's
// own (Xvfb) and the pointer moved by xdotool: the rest sleeps in the window system until
// input comes, and the frames after it are counted afresh; a resting game whose window is
// shown again draws all of it. On a driver that cannot wait for input the rest is one frame.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <thread>

#include "game.hpp"
#include "game_driver.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "temp_dir.hpp"
#include "x_server.hpp"

namespace kelmiro {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The times this thread went to sleep.
long sleeps() {
    rusage use{};
    getrusage(RUSAGE_THREAD, &use);
    return use.ru_nvcsw;
}

class FrameRest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<XServer>();
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite() {
        // The other suites of this program keep the dummy driver.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        server_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(on_path("Xvfb") && on_path("xdotool")) << "Xvfb and xdotool are needed (Debian: xvfb, xdotool)";
        ASSERT_FALSE(server_->display().empty()) << "no X server could be started";
        backend.open_window(320, 200, false);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(backend.window(), &info)) << SDL_GetError();
        window = std::to_string(static_cast<unsigned long>(info.info.x11.window));
        clock = backend.make_clock();
        // The window mapped and exposed, and its events taken.
        for (int i = 0; i < 20; ++i) {
            backend.poll_events();
            clock->tick(60);
        }
    }

    media::SdlBackend backend;
    std::unique_ptr<media::FrameClock> clock;
    std::string window;
    static inline std::unique_ptr<XServer> server_;
};

TEST_F(FrameRest, WithoutInputItSleepsItsLongestAtOneGo) {
    const long before = sleeps();
    const auto begin = Clock::now();
    clock->rest(60, 400);
    const double waited = ms_since(begin);
    EXPECT_GE(waited, 395.0);
    EXPECT_LT(waited, 800.0);
    // A frame clock would have woken 24 times.
    EXPECT_LE(sleeps() - before, 4);
}

TEST_F(FrameRest, InputEndsItAndStaysQueuedForTheNextFrame) {
    const auto begin = Clock::now();
    std::thread mover([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        int status = 0;
        waitpid(spawn({"xdotool", "mousemove", "--window", window, "40", "40", "click", "1"}), &status, 0);
    });
    clock->rest(60, 10000);
    const double waited = ms_since(begin);
    mover.join();
    EXPECT_GE(waited, 150.0);
    // xdotool's own start is in it, slow on a loaded machine.
    EXPECT_LT(waited, 5000.0) << "the rest did not end at the input";
    bool pressed = false;
    for (int i = 0; i < 10 && !pressed; ++i) {
        for (const media::Event& event : backend.poll_events())
            pressed = pressed || event.type == media::Event::Type::MouseButtonDown;
        if (!pressed) clock->tick(60);
    }
    EXPECT_TRUE(pressed) << "the click was lost";
}

TEST_F(FrameRest, TheFrameAfterARestIsAWholeFrameAway) {
    clock->rest(60, 100);
    const auto begin = Clock::now();
    clock->tick(60);
    EXPECT_GE(ms_since(begin), 15.0);
}

// The window's pixels are spoilt behind the resting game's back; the window is then
// hidden and shown again, as a window system that lost them would do. The rest ends at
// that, and the next frame draws the whole window.
TEST_F(FrameRest, ARestingGameShownAgainDrawsTheWholeWindow) {
    TempDir dir;
    Game game(backend, scene_options(dir.path() / "session_logs"));
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(backend.window(), &info)) << SDL_GetError();
    const std::string shown = std::to_string(static_cast<unsigned long>(info.info.x11.window));
    for (int i = 0; i < 8; ++i) game.run_frame();
    SDL_Surface* surface = SDL_GetWindowSurface(backend.window());
    ASSERT_NE(surface, nullptr);
    auto corner = [&] {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, static_cast<const Uint8*>(surface->pixels) + 2 * surface->pitch + 2 * 4, 4);
        return pixel & 0xffffff;
    };
    const std::uint32_t drawn = corner();
    std::memset(static_cast<Uint8*>(surface->pixels) + 2 * surface->pitch + 2 * 4, 0x11, 4);
    game.run_frame();
    ASSERT_EQ(corner(), 0x111111u) << "a resting frame drew again";

    std::thread hider([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int status = 0;
        waitpid(spawn({"xdotool", "windowunmap", "--sync", shown, "windowmap", "--sync", shown}), &status, 0);
    });
    const auto begin = Clock::now();
    for (int i = 0; i < 40 && corner() != drawn; ++i) game.run_frame();
    hider.join();
    EXPECT_EQ(corner(), drawn) << "the window shown again was not drawn whole";
    EXPECT_LT(ms_since(begin), 5000.0);
}

TEST(FrameRestWithoutAWindowSystem, IsOneFrame) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    media::SdlBackend backend;
    backend.open_window(320, 200, false);
    auto clock = backend.make_clock();
    clock->tick(60);
    const auto begin = Clock::now();
    clock->rest(60, 5000);
    const double waited = ms_since(begin);
    EXPECT_GE(waited, 10.0);
    EXPECT_LT(waited, 2500.0);
}

}  // namespace
}  // namespace kelmiro
