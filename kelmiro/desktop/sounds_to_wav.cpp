// Writes the game's four sounds as WAV files (16-bit mono, 48 kHz) into a folder, to be
// listened to with any player: kelmiro_sounds FOLDER [VOLUME_STEP]. Not installed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "senses/game_sounds.hpp"

namespace {

// WAV numbers are stored low byte first; splitting by hand gives that order on any machine, so
// 0x1234 is written as 34 12.
void put16(std::ofstream& out, std::uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xff), static_cast<char>(v >> 8)};
    out.write(b, 2);
}

void put32(std::ofstream& out, std::uint32_t v) {
    put16(out, static_cast<std::uint16_t>(v & 0xffff));
    put16(out, static_cast<std::uint16_t>(v >> 16));
}

bool write_wav(const std::filesystem::path& file, const std::vector<float>& samples, int rate, float gain) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4);
    // This size leaves out the first 8 bytes of the file: 4 for WAVE, 24 for the format chunk and
    // 8 for the data chunk's header make 36.
    put32(out, 36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, at two bytes a sample: 96000 for a rate of 48000.
    put32(out, static_cast<std::uint32_t>(rate * 2));
    put16(out, 2);
    put16(out, 16);
    out.write("data", 4);
    put32(out, bytes);
    for (float s : samples) {
        // A sample times the gain must stay within -1 to 1 to fit 16 bits; 0.5 becomes 16384.
        const long v = std::lround(static_cast<double>(s * gain) * 32767.0);
        put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }
    // If the file could not be opened, the writes above did nothing and this reports it.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: kelmiro_sounds FOLDER [VOLUME_STEP 1..3, default 3]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int step = argc == 3 ? std::atoi(argv[2]) : 3;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Matched by position with ALL_GAME_SOUNDS, so both must keep the same order and length.
    const char* const names[] = {"right", "wrong", "level_end", "game_end"};
    int failures = 0;
    for (std::size_t i = 0; i < kelmiro::ALL_GAME_SOUNDS.size(); ++i) {
        const auto samples = kelmiro::make_game_sound(kelmiro::ALL_GAME_SOUNDS[i], kelmiro::GAME_SOUND_RATE);
        const auto file = folder / (std::string(names[i]) + ".wav");
        // One failed file does not stop the others; it only turns the exit status into 1.
        if (!write_wav(file, samples, kelmiro::GAME_SOUND_RATE, kelmiro::volume_gain(step))) {
            std::fprintf(stderr, "kelmiro_sounds: cannot write %s\n", file.string().c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
