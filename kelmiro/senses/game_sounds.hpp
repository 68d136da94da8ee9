// The game's four sounds, made by our own code at start: a rising chime for a right
// answer, a soft falling pair of low notes for a wrong one, a rising triad at the end
// of a level and a four-note one at the end of the game. Made for older ears: nothing
// but partials below 2 kHz, a 20 ms rounded onset, at most 0.8 s, every sound brought to
// the same loudness with its peak well below full scale. Pure arithmetic: no platform.
#pragma once

#include <array>
#include <vector>

namespace kelmiro {

enum class GameSound { Right, Wrong, LevelEnd, GameEnd };

inline constexpr std::array<GameSound, 4> ALL_GAME_SOUNDS = {GameSound::Right, GameSound::Wrong, GameSound::LevelEnd,
                                                             GameSound::GameEnd};

// The rate the sounds are made at where the device leaves the choice to us.
inline constexpr int GAME_SOUND_RATE = 48000;

// The sound as mono samples at `rate` samples per second, in -1..1.
std::vector<float> make_game_sound(GameSound sound, int rate);

// The gain of a volume step (1..3): each step down is 5 dB softer than the one above.
float volume_gain(int step);

}  // namespace kelmiro
