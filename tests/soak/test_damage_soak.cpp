// The game under the soak's random player, every frame drawn through the recording
// screen that redraws only what changed, against the same frames drawn whole on a
// second screen: after every frame the two must be equal byte for byte.
// KELMIRO_SOAK_FRAMES / 10 frames (10,000 by default), KELMIRO_SOAK_SEED the stream.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "game.hpp"
#include "headless_backend.hpp"
#include "levels.hpp"
#include "media/damage_screen.hpp"
#include "game_driver.hpp"
#include "random_player.hpp"

namespace kelmiro::soak {
namespace {

long env_number(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// The headless window behind a recording screen, as the desktop backend has it.
class DamageBackend : public HeadlessBackend {
public:
    media::Screen& open_window(int width, int height, bool is_resizable) override {
        media::Screen& window = HeadlessBackend::open_window(width, height, is_resizable);
        damage = std::make_unique<media::DamageScreen>(this->window(), [&window](const std::vector<media::Rect>&) {
            window.present();
            return true;
        });
        return *damage;
    }
    std::unique_ptr<media::DamageScreen> damage;
};

TEST(DamageSoak, EveryFrameEqualsAWholeRedraw) {
    load_settings(media::Size{1920, 1080});
    const long frames = env_number("KELMIRO_SOAK_FRAMES", 100000) / 10;
    const auto seed = static_cast<std::uint64_t>(env_number("KELMIRO_SOAK_SEED", 20250301)) + 7;
    PlayerMix mix;
    mix.quit = 4.0 / static_cast<double>(frames);
    RandomPlayer player(seed, mix);
    TempDir logs;
    std::map<std::string, long> visits;
    long partial = 0, unchanged = 0;
    int programs = 0;
    std::unique_ptr<DamageBackend> backend;
    std::unique_ptr<Game> game;
    std::unique_ptr<media::SoftwareScreen> whole;
    auto start = [&] {
        ++programs;
        backend = std::make_unique<DamageBackend>();
        EngineOptions options;
        options.session_dir = logs.path();
        // Every other program shows the engine's study screens and memorise-first texts too.
        const StudyOptions study = programs % 2 == 0 ? StudyOptions{2, "두부 2,000원"} : StudyOptions{};
        options.make_levels = [study, seed, programs]() -> std::unique_ptr<LevelSource> {
            return std::make_unique<RecordingLevels>(study, static_cast<unsigned>(seed) + programs);
        };
        game = std::make_unique<Game>(*backend, std::move(options));
        whole = std::make_unique<media::SoftwareScreen>(game->screen->width(), game->screen->height());
    };
    start();
    for (long frame = 0; frame < frames; ++frame) {
        bool keep_running = true;
        for (const media::Event& event : player.next_frame(*game))
            if (keep_running) keep_running = game->handle_events({event});
        game->update();
        ++visits[std::string(state_name(game->state))];
        game->draw();
        const media::DamageScreen& damage = *backend->damage;
        for (const media::DrawOp& op : damage.last_frame()) op.replay(*whole);
        const media::PixelScreen& kept = backend->window();
        if (!kept.same_pixels(*whole)) {
            ADD_FAILURE() << "frame " << frame << ", state " << game->state << ": differs from a whole redraw";
            return;
        }
        const long area = static_cast<long>(kept.width()) * kept.height();
        if (damage.last_rects().empty()) ++unchanged;
        else if (damage.last_rects().size() > 1 || damage.last_rects()[0].width * damage.last_rects()[0].height < area)
            ++partial;
        if (!keep_running) {
            game->_finish_session("stopped");
            game.reset();
            start();
        }
    }
    game->_finish_session("stopped");
    // A run that never drew a partial or an unchanged frame, or never left the menu, proves nothing.
    for (const std::string_view state : {GAME_STATES::PLAYING, GAME_STATES::FEEDBACK, GAME_STATES::LEVEL_COMPLETE})
        EXPECT_GT(visits.count(std::string(state)), 0u) << "never reached " << state;
    EXPECT_GT(partial, 0);
    EXPECT_GT(unchanged, frames / 4);
    EXPECT_GT(programs, 1) << "the window was never closed";
    std::printf("damage soak: %ld frames, %ld partly redrawn, %ld unchanged, %d program runs\n", frames, partial,
                unchanged, programs);
}

}  // namespace
}  // namespace kelmiro::soak
