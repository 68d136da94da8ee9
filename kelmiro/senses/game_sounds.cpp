// The synthesis of the game's sounds; see game_sounds.hpp. Each note is a few partials
// of a plain tone under one envelope: a raised-cosine rise, an exponential decay and a
// raised-cosine fall to zero, so that neither end of a note clicks.
#include "senses/game_sounds.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace kelmiro {
namespace {

constexpr double PI = 3.14159265358979323846;

struct Note {
    double start_s;
    double frequency_hz;
    double length_s;
    double decay_s;  // time for the level to fall to 1/e after the rise
};

// Partials above this are left out: high tones are the first that older ears lose,
// and whatever is left below 2 kHz carries the sound.
constexpr double HIGHEST_PARTIAL_HZ = 1800.0;
// Relative levels of the fundamental, the octave and the twelfth: enough colour to
// sound like a soft bell or a marimba rather than a test tone.
constexpr double PARTIALS[] = {1.0, 0.3, 0.1};
constexpr double RISE_S = 0.020;
constexpr double FALL_S = 0.040;
// The loudness that every sound is brought to: the RMS of its loudest 100 ms.
constexpr double TARGET_WINDOW_RMS = 0.08;  // -22 dBFS
constexpr double WINDOW_S = 0.100;
// A ceiling that the peak never passes, whatever the notes add up to.
constexpr double PEAK_CEILING = 0.25;  // -12 dBFS

std::vector<Note> notes_of(GameSound sound) {
    switch (sound) {
        case GameSound::Right:  // E5 then A5, a rising fourth
            return {{0.00, 659.26, 0.30, 0.20}, {0.11, 880.00, 0.44, 0.22}};
        case GameSound::Wrong:  // F4 falling to D4, slow and low: a sigh, not a buzzer
            return {{0.00, 349.23, 0.32, 0.25}, {0.17, 293.66, 0.45, 0.28}};
        case GameSound::LevelEnd:  // C5 E5 G5
            return {{0.00, 523.25, 0.30, 0.20}, {0.12, 659.26, 0.30, 0.20}, {0.24, 783.99, 0.50, 0.25}};
        case GameSound::GameEnd:  // C5 E5 G5 C6
            return {{0.00, 523.25, 0.26, 0.18},
                    {0.10, 659.26, 0.26, 0.18},
                    {0.20, 783.99, 0.28, 0.20},
                    {0.30, 1046.50, 0.48, 0.26}};
    }
    return {};
}

double envelope(double t, const Note& note) {
    if (t < 0.0 || t >= note.length_s) return 0.0;
    double level = std::exp(-std::max(0.0, t - RISE_S) / note.decay_s);
    if (t < RISE_S) level *= 0.5 - 0.5 * std::cos(PI * t / RISE_S);
    const double left = note.length_s - t;
    if (left < FALL_S) level *= 0.5 - 0.5 * std::cos(PI * left / FALL_S);
    return level;
}

double loudest_window_rms(const std::vector<double>& samples, int rate) {
    const std::size_t window = std::max<std::size_t>(1, static_cast<std::size_t>(WINDOW_S * rate));
    double sum = 0.0, best = 0.0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        sum += samples[i] * samples[i];
        if (i >= window) sum -= samples[i - window] * samples[i - window];
        best = std::max(best, sum);
    }
    return std::sqrt(best / static_cast<double>(window));
}

}  // namespace

std::vector<float> make_game_sound(GameSound sound, int rate) {
    assert(rate > 0 && "a sound needs a positive sample rate");
    const std::vector<Note> notes = notes_of(sound);
    double end_s = 0.0;
    for (const Note& n : notes) end_s = std::max(end_s, n.start_s + n.length_s);
    std::vector<double> mix(static_cast<std::size_t>(std::ceil(end_s * rate)), 0.0);
    for (const Note& n : notes) {
        for (std::size_t i = 0; i < mix.size(); ++i) {
            const double t = static_cast<double>(i) / rate - n.start_s;
            const double level = envelope(t, n);
            if (level == 0.0) continue;
            double tone = 0.0;
            for (std::size_t k = 0; k < std::size(PARTIALS); ++k) {
                const double f = n.frequency_hz * static_cast<double>(k + 1);
                if (f > HIGHEST_PARTIAL_HZ || f >= rate / 2.0) break;
                tone += PARTIALS[k] * std::sin(2.0 * PI * f * t);
            }
            mix[i] += level * tone;
        }
    }
    double scale = TARGET_WINDOW_RMS / std::max(1e-12, loudest_window_rms(mix, rate));
    double peak = 0.0;
    for (double v : mix) peak = std::max(peak, std::abs(v));
    scale = std::min(scale, PEAK_CEILING / std::max(1e-12, peak));
    std::vector<float> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) out[i] = static_cast<float>(mix[i] * scale);
    return out;
}

float volume_gain(int step) {
    switch (std::clamp(step, 1, 3)) {
        case 1: return 0.3162f;  // -10 dB
        case 2: return 0.5623f;  // -5 dB
        default: return 1.0f;
    }
}

}  // namespace kelmiro
