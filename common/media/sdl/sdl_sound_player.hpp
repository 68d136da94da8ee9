// media::SoundPlayer on SDL's audio: one device opened for 16-bit mono, mixed in SDL's
// audio thread from the sounds given at start. The frame loop only posts requests into a
// small lock-free queue that the audio thread drains, so it never waits for the device.
// While nothing sounds the device rests: closed, so that no audio thread wakes a hundred
// times a second to mix silence. Pausing would not do: SDL 2 keeps a paused device's
// thread feeding it silence. A thread of the player's own (the keeper) opens the device
// on the next sound, and another (the closer) closes it after a short silence: closing
// waits about 20 ms for SDL's audio thread to drain, and neither the frame loop nor a
// sound asked for meanwhile may wait for that, so such a sound opens a new device at
// once while the old one is still closing.
// A device that cannot be opened leaves a player that plays nothing, said once on
// standard error; the game goes on.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/sound_player.hpp"

struct SDL_AudioSpec;

namespace media {

class SdlSoundPlayer : public SoundPlayer {
public:
    // Starts SDL's audio subsystem (with the driver that the environment names) and
    // opens the default device, which rests after a short silence. `preferred_rate` is
    // asked for; the device may give another, which it keeps when opened again.
    explicit SdlSoundPlayer(int preferred_rate);
    ~SdlSoundPlayer() override;
    SdlSoundPlayer(const SdlSoundPlayer&) = delete;
    SdlSoundPlayer& operator=(const SdlSoundPlayer&) = delete;

    int sample_rate() const override { return rate_; }
    int add_sound(std::vector<float> samples) override;
    void play(int sound, float gain) override;
    void stop_all() override;

    // Whether the device opened at start; false when it failed to.
    bool is_open() const { return opened_; }
    // Whether the device rests: none open for sounds, the last one closed or closing.
    bool is_resting() const { return resting_.load(std::memory_order_acquire); }
    // Whether a device is still being closed on the closer thread.
    bool is_closing() const { return closes_under_way_.load(std::memory_order_acquire) > 0; }
    // Samples per buffer of the device (0 without one).
    int buffer_samples() const { return buffer_samples_; }
    // Samples handed to the device so far, silence included, over all its openings: what
    // it played in all, and nothing while it rests.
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
    // One opening of the device, what its callback is given: a device being closed plays
    // silence by its own flag while a newer one plays the sounds.
    struct Opening {
        SdlSoundPlayer* player = nullptr;
        std::uint32_t device = 0;
        // Set by the keeper before the device goes to be closed: its last callbacks play
        // silence and leave the queue and the voices to the next opening.
        std::atomic<bool> quiet{false};
    };
    static void callback(void* opening, std::uint8_t* stream, int bytes);
    void mix(std::int16_t* out, int count);
    void post(Request request);
    // Opened and started, or null (said once); `have` (may be null) takes what it gave.
    std::unique_ptr<Opening> open_device(int rate, int allowed_changes, SDL_AudioSpec* have);
    bool request_waiting() const;
    bool sound_waiting();
    void keep();
    void close_rested();

    bool opened_ = false;
    int rate_;
    int buffer_samples_ = 0;
    std::atomic<std::uint64_t> mixed_{0};
    // Samples mixed since a voice last sounded: the device rests once they reach a linger.
    std::atomic<std::uint64_t> silent_{0};
    std::atomic<bool> resting_{false};
    std::atomic<int> closes_under_way_{0};

    // The keeper opens the device and hands it to the closer to rest; `open_` is the
    // keeper's alone while it runs.
    std::unique_ptr<Opening> open_;
    std::mutex mutex_;
    std::condition_variable wake_;         // the keeper's: a sound asked for, or the player ending
    std::condition_variable closer_wake_;  // the closer's: a device to close, or the player ending
    bool ending_ = false;                  // under mutex_
    std::vector<std::unique_ptr<Opening>> to_close_;  // under mutex_
    std::thread keeper_;
    std::thread closer_;
    // A sound never changes once added, and its slot is published after it is filled:
    // the audio thread reads the first `sounds_ready_` slots without a lock.
    static constexpr std::size_t SOUNDS = 16;
    std::array<std::unique_ptr<const std::vector<float>>, SOUNDS> sounds_;
    std::atomic<std::size_t> sounds_ready_{0};

    // One writer (the frame loop), one reader: the audio thread of the opening that is not
    // quiet while there is one, the keeper while the device rests.
    static constexpr std::size_t QUEUE = 16;
    std::array<Request, QUEUE> queue_{};
    std::atomic<std::size_t> head_{0};  // next to write
    std::atomic<std::size_t> tail_{0};  // next to read

    static constexpr std::size_t VOICES = 4;
    std::array<Voice, VOICES> voices_{};  // the audio thread's alone
};

}  // namespace media
