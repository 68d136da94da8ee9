/*
 * Runs a game without a display and leaves a record that tests can read: how often it was started
 * and polled, and the arguments of each tick and rest. Events travel from queue() to the next
 * poll_events(), while fonts and images come from a real SDL backend held inside, started along
 * with this one.
 */
#include "headless_backend.hpp"

#include <stdexcept>
#include <utility>

namespace kelmiro {

namespace {

// Writes straight into the backend's own lists, so the backend must outlive its clocks.
class HeadlessClock : public media::FrameClock {
public:
    HeadlessClock(std::vector<int>& ticks, std::vector<int>& rests) : ticks_(ticks), rests_(rests) {}
    void tick(int fps) override { ticks_.push_back(fps); }
    void rest(int /*fps*/, int longest_ms) override { rests_.push_back(longest_ms); }

private:
    std::vector<int>& ticks_;
    std::vector<int>& rests_;
};

}  // namespace

void HeadlessBackend::start() {
    ++starts;
    fonts_.start();
}

media::Screen& HeadlessBackend::open_window(int width, int height, bool is_resizable) {
    // Replacing the screen would destroy the one whose reference the caller already holds.
    if (screen_) throw std::logic_error("the game opens one window only");
    window_size = {width, height};
    resizable = is_resizable;
    screen_ = std::make_unique<CountingScreen>(width, height);
    return *screen_;
}

std::unique_ptr<media::FrameClock> HeadlessBackend::make_clock() { return std::make_unique<HeadlessClock>(ticks, rests); }

std::vector<media::Event> HeadlessBackend::poll_events() {
    ++polls;
    // Empties the queue as it hands it over, so each event is delivered once.
    return std::exchange(queued_, {});
}

void HeadlessBackend::queue(std::vector<media::Event> events) {
    queued_.insert(queued_.end(), events.begin(), events.end());
}

std::unique_ptr<media::Font> HeadlessBackend::open_font_file(const std::string& path, int size) {
    return fonts_.open_font_file(path, size);
}

std::unique_ptr<media::Font> HeadlessBackend::open_installed_font(const std::string& family_key, int size) {
    return fonts_.open_installed_font(family_key, size);
}

std::unique_ptr<media::Font> HeadlessBackend::open_builtin_font(int size) { return fonts_.open_builtin_font(size); }

std::optional<media::Image> HeadlessBackend::load_image(const std::string& path) { return fonts_.load_image(path); }

}  // namespace kelmiro
