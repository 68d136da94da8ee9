// libFuzzer target: arbitrary bytes as a stream of player input into the game, with the
// soak's checks after every event and every update, and the session file checked at the
// end of each input. Each input is one run of the program: a fresh game, its session
// file in a fresh folder.
// Opcodes, one byte each with their operands after them:
//   0 end the frame          1 key (key, repeat)      2 mouse press (x, y, button)
//   3 finger (x, y)          4 wheel (amount)         5 an event the game ignores
//   6 close the window       7 wait (frames)          8 wait for the feedback to end
//   9 press on an option (which)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "constants.hpp"
#include "game.hpp"
#include "media/pixel_screen.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "levels.hpp"
#include "soak_checks.hpp"

namespace {

using media::Event;
using media::Key;
namespace fs = std::filesystem;

// A backend that costs next to nothing per input: one software Screen for the whole
// process (nothing is drawn), no events of its own, a clock that never waits, and fonts
// from the program's built-in font only, through SDL2_ttf as in the game.
class FuzzBackend : public media::Backend {
public:
    void start() override {}
    media::Screen& open_window(int width, int height, bool) override {
        static media::SoftwareScreen screen(width, height);
        return screen;
    }
    void set_caption(const std::string&) override {}
    std::unique_ptr<media::FrameClock> make_clock() override {
        struct NoWait : media::FrameClock {
            void tick(int) override {}
        };
        return std::make_unique<NoWait>();
    }
    std::vector<media::Event> poll_events() override { return {}; }
    void shutdown() override {}
    std::unique_ptr<media::Font> open_font_file(const std::string&, int) override { return nullptr; }
    std::unique_ptr<media::Font> open_installed_font(const std::string&, int) override { return nullptr; }
    std::unique_ptr<media::Font> open_builtin_font(int size) override { return fonts().open_builtin_font(size); }
    std::optional<media::Image> load_image(const std::string&) override { return std::nullopt; }

private:
    static media::SdlBackend& fonts() {
        static media::SdlBackend backend;
        return backend;
    }
};

const fs::path& scratch() {
    // tmpfs when there is one: the logger flushes every row to the disk.
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        std::string pattern = (base / "kelmiro-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

[[noreturn]] void broken(const std::vector<std::string>& failures, std::size_t at) {
    for (const std::string& f : failures) std::fprintf(stderr, "input byte %zu: %s\n", at, f.c_str());
    std::abort();
}

class Run {
public:
    explicit Run(unsigned seed) {
        fs::remove_all(scratch() / "logs");
        kelmiro::EngineOptions options;
        options.session_dir = scratch() / "logs";
        options.make_levels = [seed] {
            return std::make_unique<kelmiro::LevelManager>(kelmiro::LevelManager::Generator(seed));
        };
        game = std::make_unique<kelmiro::Game>(backend, std::move(options));
        watch = std::make_unique<kelmiro::soak::GameWatch>(*game);
    }

    void check(const std::vector<std::string>& failures) {
        if (!failures.empty()) broken(failures, at);
    }

    // Returns false once the window was closed: the program ends with that frame.
    bool event(const Event& e) {
        const bool keep_running = game->handle_events({e});
        check(keep_running ? watch->observe() : watch->after_quit());
        return keep_running;
    }

    void end_frame() {
        game->update();
        check(watch->observe());
    }

    void finish() {
        game->_finish_session("stopped");
        watch->after_clean_up();
        check(kelmiro::soak::check_session_file(game->session_logger->file_path(), kelmiro::Game::SESSION_NAME,
                                                watch->closed_sessions()));
    }

    FuzzBackend backend;
    std::unique_ptr<kelmiro::Game> game;
    std::unique_ptr<kelmiro::soak::GameWatch> watch;
    std::size_t at = 0;
};

constexpr Key KEYS[] = {Key::Left,   Key::Right,       Key::Up,     Key::Down, Key::Space,
                        Key::Return, Key::KeypadEnter, Key::Escape, Key::I,    Key::R, Key::Unknown};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kelmiro::load_settings(media::Size{1920, 1080});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Run run(data[0]);
    auto next = [&]() -> int { return run.at < size ? data[run.at++] : 0; };
    run.at = 1;
    // KELMIRO_FUZZ_TRACE=1 tells where an input took the game, =2 also each step, for
    // reading a reproducer.
    static const int trace = std::getenv("KELMIRO_FUZZ_TRACE") ? std::atoi(std::getenv("KELMIRO_FUZZ_TRACE")) : 0;
    bool running = true;
    while (running && run.at < size) {
        if (trace > 1)
            std::fprintf(stderr, "byte %zu: op %d in %s, %d answers\n", run.at, data[run.at] % 10,
                         std::string(kelmiro::state_name(run.game->state)).c_str(), run.game->total_trials);
        const int op = next() % 10;
        switch (op) {
            case 0: run.end_frame(); break;
            case 1: {
                const int k = next();
                running = run.event(Event::key_down(KEYS[k % 10], (k & 0x80) != 0));
                break;
            }
            case 2: {
                const int x = next() * 6 - 40, y = next() * 4 - 40;
                running = run.event(Event::mouse_down(x, y, next() % 4));
                break;
            }
            case 3: {
                const double fx = next() / 200.0 - 0.1, fy = next() / 200.0 - 0.1;
                running = run.event(Event::finger_down(fx, fy));
                break;
            }
            case 4: running = run.event(Event::wheel(static_cast<std::int8_t>(next()))); break;
            case 5: running = run.event(Event{}); break;
            case 6: running = run.event(Event::quit()); break;
            case 7:
                for (int n = next(); n > 0; --n) run.end_frame();
                break;
            case 8:
                for (int guard = 0; run.game->state == kelmiro::State::feedback && guard <= kelmiro::FEEDBACK_DURATION;
                     ++guard)
                    run.end_frame();
                break;
            case 9: {
                const int which = next();
                if (!run.game->option_rects.empty()) {
                    const media::Point at = run.game->option_rects[which % run.game->option_rects.size()].center();
                    running = run.event(Event::mouse_down(at.x, at.y));
                }
                break;
            }
        }
    }
    // The frame that met the quit is still updated; then the program cleans up.
    run.end_frame();
    if (trace > 0)
        std::fprintf(stderr, "ended in %s after %d answers, %zu sessions closed\n",
                     std::string(kelmiro::state_name(run.game->state)).c_str(),
                     run.game->total_trials, run.watch->closed_sessions().size());
    run.finish();
    return 0;
}
