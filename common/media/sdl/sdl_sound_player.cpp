// SDL audio for the game's sounds; see sdl_sound_player.hpp.
#include "media/sdl/sdl_sound_player.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL.h>

namespace media {
namespace {

// Buffers of 10 ms: a sound asked for in one frame starts in the first buffer of the
// device opened for it (a few milliseconds), or in the next buffer or the one after of a
// device still open, well inside the 30 ms that an answer allows. A whole number of
// milliseconds also keeps SDL's disk driver, which sleeps whole milliseconds, paced in
// real time.
constexpr int BUFFERS_PER_SECOND = 100;

// A sound cut short fades over 5 ms rather than stopping on a click.
constexpr double FADE_S = 0.005;

// Silence kept playing after a sound before the device rests: the sound's tail has left
// the server's buffers by then, so closing cuts nothing, and an answer given soon after
// finds the device still open.
constexpr double LINGER_S = 0.5;
// How often the keeper looks at the silence while the device is open.
constexpr std::chrono::milliseconds LOOK_EVERY{50};

// The game must go on without sound, and say so once: not once per attempt.
void say_no_sound_once(const std::string& why) {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "sound: no audio device (%s); the game goes on without sound\n", why.c_str());
}

}  // namespace

SdlSoundPlayer::SdlSoundPlayer(int preferred_rate) : rate_(preferred_rate) {
    // SDL reads SDL_AUDIODRIVER here: the driver chosen at start (platform_utils) stays.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        say_no_sound_once(SDL_GetError());
        return;
    }
    SDL_AudioSpec have{};
    device_ = open_device(preferred_rate, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rate_ = have.freq;
    buffer_samples_ = have.samples;
    opened_ = true;
    keeper_ = std::thread([this] { keep(); });
}

SdlSoundPlayer::~SdlSoundPlayer() {
    if (!opened_) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    keeper_.join();
    // The game's loop may have shut SDL down already, which closed the device with it.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    // Waits for a callback under way, so nothing of this object is read after it goes.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::uint32_t SdlSoundPlayer::open_device(int rate, int allowed_changes, SDL_AudioSpec* have) {
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(std::max(64, rate / BUFFERS_PER_SECOND));
    want.callback = &SdlSoundPlayer::callback;
    want.userdata = this;
    silent_.store(0, std::memory_order_release);
    quieting_.store(false, std::memory_order_release);
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed_changes);
    if (device == 0) {
        say_no_sound_once(SDL_GetError());
        return 0;
    }
    resting_.store(false, std::memory_order_release);
    SDL_PauseAudioDevice(device, 0);
    return device;
}

bool SdlSoundPlayer::sound_waiting() {
    // Only while the device rests: the keeper is the queue's reader then. A stop finds
    // nothing sounding (the device closed in silence), so it is done with here.
    const std::size_t head = head_.load(std::memory_order_acquire);
    std::size_t tail = tail_.load(std::memory_order_relaxed);
    while (tail != head && queue_[tail % QUEUE].sound < 0) ++tail;
    tail_.store(tail, std::memory_order_release);
    return tail != head;
}

void SdlSoundPlayer::keep() {
    const std::uint64_t linger = static_cast<std::uint64_t>(LINGER_S * rate_);
    while (true) {
        {
            // The lock is held only to wait and look, never while the device opens or
            // closes: the frame loop takes it to wake the keeper, and must not wait.
            std::unique_lock<std::mutex> lock(mutex_);
            if (device_ != 0) {
                wake_.wait_for(lock, LOOK_EVERY, [this] { return closing_; });
            } else {
                wake_.wait(lock, [this] {
                    return closing_ || head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_relaxed);
                });
            }
            if (closing_) return;
        }
        if (device_ != 0) {
            if (silent_.load(std::memory_order_acquire) < linger) continue;
            // Decided between two callbacks, so that no sound starts and is cut at once:
            // from here the device plays silence, and a sound asked for meanwhile waits
            // in the queue and opens it again.
            SDL_LockAudioDevice(device_);
            const bool quiet = silent_.load(std::memory_order_acquire) >= linger;
            if (quiet) quieting_.store(true, std::memory_order_release);
            SDL_UnlockAudioDevice(device_);
            if (!quiet) continue;
            SDL_CloseAudioDevice(device_);
            device_ = 0;
            resting_.store(true, std::memory_order_release);
        } else if (sound_waiting()) {
            // The rate that the sounds were made at, converted by SDL if the device differs.
            device_ = open_device(rate_, 0, nullptr);
            // Without a device the sounds asked for are dropped; the next one tries again.
            if (device_ == 0) tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
        }
    }
}

int SdlSoundPlayer::add_sound(std::vector<float> samples) {
    const std::size_t slot = sounds_ready_.load(std::memory_order_relaxed);
    if (slot >= SOUNDS) return -1;
    sounds_[slot] = std::make_unique<const std::vector<float>>(std::move(samples));
    sounds_ready_.store(slot + 1, std::memory_order_release);
    return static_cast<int>(slot);
}

void SdlSoundPlayer::post(Request request) {
    if (!opened_) return;
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // A full queue (the audio thread stalled) drops the request rather than wait.
    if (head - tail_.load(std::memory_order_acquire) >= QUEUE) return;
    queue_[head % QUEUE] = request;
    head_.store(head + 1, std::memory_order_release);
    // Taken for no time: a wake-up is then not lost between the keeper's look and its wait.
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_one();
}

void SdlSoundPlayer::play(int sound, float gain) {
    if (sound < 0) return;
    post({sound, gain});
}

void SdlSoundPlayer::stop_all() { post({-1, 0.0f}); }

void SdlSoundPlayer::callback(void* self, Uint8* stream, int bytes) {
    static_cast<SdlSoundPlayer*>(self)->mix(reinterpret_cast<std::int16_t*>(stream),
                                            bytes / static_cast<int>(sizeof(std::int16_t)));
}

void SdlSoundPlayer::mix(std::int16_t* out, int count) {
    if (quieting_.load(std::memory_order_acquire)) {
        std::fill(out, out + count, std::int16_t{0});
        mixed_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_release);
        return;
    }
    const int fade = std::max(1, static_cast<int>(FADE_S * rate_));
    const std::size_t ready = sounds_ready_.load(std::memory_order_acquire);
    const std::size_t head = head_.load(std::memory_order_acquire);
    for (std::size_t tail = tail_.load(std::memory_order_relaxed); tail != head; ++tail) {
        const Request request = queue_[tail % QUEUE];
        // Whatever sounds makes way for what comes now, fading rather than cut.
        for (Voice& v : voices_)
            if (v.samples != nullptr && v.fading == 0) v.fading = fade;
        if (request.sound < 0 || static_cast<std::size_t>(request.sound) >= ready) continue;
        Voice* free_voice = &voices_[0];
        for (Voice& v : voices_) {
            if (v.samples == nullptr) {
                free_voice = &v;
                break;
            }
            if (v.fading < free_voice->fading) free_voice = &v;  // the one nearest its end
        }
        *free_voice = {sounds_[static_cast<std::size_t>(request.sound)].get(), 0, request.gain, 0};
    }
    tail_.store(head, std::memory_order_release);

    bool sounding = false;
    for (int i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (Voice& v : voices_) {
            if (v.samples == nullptr) continue;
            sounding = true;
            float level = v.gain;
            if (v.fading > 0) level *= static_cast<float>(v.fading) / static_cast<float>(fade);
            sum += (*v.samples)[v.position] * level;
            ++v.position;
            if (v.fading > 0 && --v.fading == 0) v.samples = nullptr;
            else if (v.position >= v.samples->size()) v = Voice{};
        }
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(sum, -1.0f, 1.0f) * 32767.0f));
    }
    if (sounding) silent_.store(0, std::memory_order_release);
    else silent_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_release);
    mixed_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_release);
}

}  // namespace media
