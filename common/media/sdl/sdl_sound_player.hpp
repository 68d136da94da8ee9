// media::SoundPlayer on SDL's audio: one device opened for 16-bit mono, mixed in SDL's
// audio thread from the sounds given at start. The frame loop only posts requests into a
// small lock-free queue that the audio thread drains, so it never waits for the device.
// A device that cannot be opened leaves a player that plays nothing, said once on
// standard error; the game goes on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/sound_player.hpp"

namespace media {

class SdlSoundPlayer : public SoundPlayer {
public:
    // Starts SDL's audio subsystem (with the driver that the environment names) and
    // opens the default device. `preferred_rate` is asked for; the device may give another.
    explicit SdlSoundPlayer(int preferred_rate);
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    int sample_rate() const override { return rate_; }
    int add_sound(std::vector<float> samples) override;
    void play(int sound, float gain) override;
    void stop_all() override;

    // Whether a device is open; false also after it failed to open.
    bool is_open() const { return device_ != 0; }
    // Samples per buffer of the device (0 without one).
    int buffer_samples() const { return buffer_samples_; }
    // Samples handed to the device so far, silence included: the device's own clock,
    // by which a moment of the game is placed in what it plays.
    std::uint64_t samples_mixed() const { return mixed_.load(std::memory_order_acquire); }

private:
    struct Request {
        int sound = -1;  // -1: stop everything
        float gain = 0.0f;
    };
    struct Voice {
        const std::vector<float>* samples = nullptr;
        std::size_t position = 0;
        float gain = 0.0f;
        int fading = 0;  // samples of the fade-out left; 0 while it plays on
    };
    static void callback(void* self, std::uint8_t* stream, int bytes);
    void mix(std::int16_t* out, int count);
    void post(Request request);

    std::uint32_t device_ = 0;
    int rate_;
    int buffer_samples_ = 0;
    std::atomic<std::uint64_t> mixed_{0};
    // A sound never changes once added, and its slot is published after it is filled:
    // the audio thread reads the first `sounds_ready_` slots without a lock.
    static constexpr std::size_t SOUNDS = 16;
    std::array<std::unique_ptr<const std::vector<float>>, SOUNDS> sounds_;
    std::atomic<std::size_t> sounds_ready_{0};

    // One writer (the frame loop), one reader (the audio thread).
    static constexpr std::size_t QUEUE = 16;
    std::array<Request, QUEUE> queue_{};
    std::atomic<std::size_t> head_{0};  // next to write
    std::atomic<std::size_t> tail_{0};  // next to read

    static constexpr std::size_t VOICES = 4;
    std::array<Voice, VOICES> voices_{};  // the audio thread's alone
};

}  // namespace media
