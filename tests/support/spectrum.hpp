// What the tests measure on sound samples, written apart from the synthesis: a power
// spectrum by a radix-2 FFT, the share of energy below a frequency, the strongest
// frequency, levels in dB; and the samples of a file that SDL's disk driver wrote.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kelmiro {

// The samples of 16-bit mono audio in this machine's byte order (SDL's disk driver, as
// the tests open the device), scaled to -1..1; none when there is no file.
std::vector<float> samples_of(const std::filesystem::path& file);
// The same from the bytes themselves.
std::vector<float> samples_of_bytes(const std::string& bytes);

// Power per bin of the samples zero-padded to `n` (a power of two, set here); bin k is
// k * rate / n Hz, from 0 to n / 2.
std::vector<double> power_spectrum(const std::vector<float>& samples, std::size_t& n);
double share_below(const std::vector<float>& samples, int rate, double hz);
double strongest_hz(const std::vector<float>& samples, int rate);
double peak_of(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = static_cast<std::size_t>(-1));
double decibels(double amplitude);

}  // namespace kelmiro
