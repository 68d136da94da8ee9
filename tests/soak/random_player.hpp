// A seeded random stream of everything a player can do, one frame's events at a time:
// every key of the key table and others, held-key repeats, presses on the options, in
// the gaps between them and anywhere else (also off the screen), other mouse buttons,
// finger presses (also past the edges), wheel turns, events the game ignores, and
// rarely the window being closed. Mostly frames without input, as in real play; Esc is
// rare enough that most games reach their end.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "choice_engine.hpp"
#include "media/events.hpp"

namespace kelmiro::soak {

struct PlayerMix {
    double quiet = 0.8;         // share of frames without any input
    double escape = 1.0 / 40000;  // per frame
    double quit = 0.0;          // per frame; the soak closes the window now and then
};

class RandomPlayer {
public:
    RandomPlayer(std::uint64_t seed, PlayerMix mix = {});

    // The events of the next frame, aimed by what the game shows now.
    std::vector<media::Event> next_frame(const ChoiceGame& game);

    std::mt19937_64& random() { return random_; }

private:
    media::Event one_event(const ChoiceGame& game);
    media::Point press_point(const ChoiceGame& game);
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }
    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random_); }

    std::mt19937_64 random_;
    PlayerMix mix_;
};

}  // namespace kelmiro::soak
