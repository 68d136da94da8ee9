#include "random_player.hpp"

#include <array>

#include "constants.hpp"

namespace kelmiro::soak {

namespace {

using media::Event;
using media::Key;

// Every key the game knows, the keypad's Enter it must not take, and one it does not know.
constexpr std::array<Key, 9> KEYS = {Key::Left,   Key::Right,       Key::Up,      Key::Down,   Key::Space,
                                     Key::Return, Key::KeypadEnter, Key::Unknown, Key::I};

}  // namespace

RandomPlayer::RandomPlayer(std::uint64_t seed, PlayerMix mix) : random_(seed), mix_(mix) {}

std::vector<Event> RandomPlayer::next_frame(const ChoiceGame& game) {
    std::vector<Event> events;
    if (chance(mix_.quit)) {
        // Whatever follows the quit in the same frame must be dropped.
        events.push_back(Event::quit());
        if (chance(0.5)) events.push_back(Event::key_down(Key::Return));
        return events;
    }
    if (chance(mix_.escape)) events.push_back(Event::key_down(Key::Escape, chance(0.1)));
    if (!chance(mix_.quiet)) {
        // Mostly one event, now and then a burst such as a tap that also arrives as a click.
        const int count = chance(0.85) ? 1 : between(2, 6);
        for (int i = 0; i < count; ++i) events.push_back(one_event(game));
    }
    return events;
}

Event RandomPlayer::one_event(const ChoiceGame& game) {
    // A player on the menu often opens the guide first.
    if (game.state == State::menu && chance(0.25)) return Event::key_down(Key::I, chance(0.15));
    const int kind = between(0, 99);
    if (kind < 45) {
        const Key key = KEYS[static_cast<std::size_t>(between(0, KEYS.size() - 1))];
        return Event::key_down(key, chance(0.15));
    }
    if (kind < 75) {
        const media::Point at = press_point(game);
        return Event::mouse_down(at.x, at.y, chance(0.9) ? 1 : between(2, 5));
    }
    if (kind < 88) {
        if (chance(0.2)) {
            // Off the edges and exactly on them: the far edges map one pixel past the screen.
            const std::array<double, 5> edges = {-0.3, 0.0, 1.0, 1.25, 0.5};
            return Event::finger_down(edges[static_cast<std::size_t>(between(0, 4))],
                                      edges[static_cast<std::size_t>(between(0, 4))]);
        }
        const media::Point at = press_point(game);
        return Event::finger_down((at.x + 0.5) / SCREEN_WIDTH, (at.y + 0.5) / SCREEN_HEIGHT);
    }
    if (kind < 96) return Event::wheel(between(-6, 6));
    return Event{};  // a key release, motion, a resize: nothing the game acts on
}

media::Point RandomPlayer::press_point(const ChoiceGame& game) {
    const auto& rects = game.option_rects;
    const int aim = between(0, 99);
    if (!rects.empty() && aim < 55) {
        // On an option, its edges included: the right and bottom edges lie outside it.
        const media::Rect& r = rects[static_cast<std::size_t>(between(0, static_cast<int>(rects.size()) - 1))];
        if (chance(0.2)) return {chance(0.5) ? r.x : r.right(), between(r.y, r.bottom())};
        return {between(r.x, r.right() - 1), between(r.y, r.bottom() - 1)};
    }
    if (rects.size() >= 4 && aim < 75) {
        // The 24-pixel gaps between the columns and between the rows.
        if (chance(0.5)) return {between(rects[0].right(), rects[1].x - 1), between(rects[0].y, rects[2].bottom() - 1)};
        return {between(rects[0].x, rects[1].right() - 1), between(rects[0].bottom(), rects[2].y - 1)};
    }
    return {between(-40, SCREEN_WIDTH + 40), between(-40, SCREEN_HEIGHT + 40)};
}

}  // namespace kelmiro::soak
