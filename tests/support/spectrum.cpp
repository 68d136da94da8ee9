/*
 * Decodes 16-bit samples to floats and measures them. share_below and strongest_hz both go through
 * power_spectrum, which hands back the padded length n that they need to turn a bin into Hz.
 * peak_of works on the samples directly, without a transform.
 */
#include "spectrum.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <string>

#include "files.hpp"

namespace kelmiro {

std::vector<float> samples_of(const std::filesystem::path& file) { return samples_of_bytes(read_bytes(file)); }

std::vector<float> samples_of_bytes(const std::string& bytes) {
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<float> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + 2 * i, 2);
        samples[i] = static_cast<float>(v) / 32767.0f;
    }
    return samples;
}

std::vector<double> power_spectrum(const std::vector<float>& s, std::size_t& n) {
    constexpr double PI = 3.14159265358979323846;
    n = 1;
    while (n < s.size()) n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < s.size(); ++i) a[i] = s[i];
    // Bit-reversal order: j is i with its bits mirrored, so for n = 8, i = 1 meets j = 4 and i = 3
    // meets j = 6. Testing i < j swaps each pair once.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * PI / double(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
    // Real input makes the upper half a mirror of the lower, so n / 2 + 1 bins suffice.
    std::vector<double> power(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

double share_below(const std::vector<float>& s, int rate, double hz) {
    std::size_t n = 0;
    const std::vector<double> power = power_spectrum(s, n);
    double below = 0.0, total = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        total += power[k];
        if (double(k) * rate / double(n) < hz) below += power[k];
    }
    // Silence has no energy to share and gives 0, not a division by zero.
    return total > 0.0 ? below / total : 0.0;
}

double strongest_hz(const std::vector<float>& s, int rate) {
    std::size_t n = 0;
    const std::vector<double> power = power_spectrum(s, n);
    // Bin 0 is the constant offset, not a tone.
    const auto k = std::max_element(power.begin() + 1, power.end()) - power.begin();
    return double(k) * rate / double(n);
}

double peak_of(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double p = 0.0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i) p = std::max(p, std::abs(double(s[i])));
    return p;
}

double decibels(double amplitude) { return 20.0 * std::log10(amplitude); }

}  // namespace kelmiro
