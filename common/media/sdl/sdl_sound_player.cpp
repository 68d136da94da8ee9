// SDL audio for the game's sounds; see sdl_sound_player.hpp.
#include "media/sdl/sdl_sound_player.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <SDL.h>

namespace media {
namespace {

// Buffers of 10 ms: a sound asked for in one frame starts in the next buffer or the one
// after, well inside the 30 ms that an answer allows. A whole number of milliseconds
// also keeps SDL's disk driver, which sleeps whole milliseconds, paced in real time.
constexpr int BUFFERS_PER_SECOND = 100;

// A sound cut short fades over 5 ms rather than stopping on a click.
constexpr double FADE_S = 0.005;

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
    SDL_AudioSpec want{};
    want.freq = preferred_rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(std::max(64, preferred_rate / BUFFERS_PER_SECOND));
    want.callback = &SdlSoundPlayer::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        say_no_sound_once(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    device_ = device;
    rate_ = have.freq;
    buffer_samples_ = have.samples;
    // Silence flows from now on, so that a sound later starts at the next buffer.
    SDL_PauseAudioDevice(device_, 0);
}

SdlSoundPlayer::~SdlSoundPlayer() {
    // The game's loop may have shut SDL down already, which closed the device with it.
    if (device_ == 0 || SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    // Waits for a callback under way, so nothing of this object is read after it goes.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int SdlSoundPlayer::add_sound(std::vector<float> samples) {
    const std::size_t slot = sounds_ready_.load(std::memory_order_relaxed);
    if (slot >= SOUNDS) return -1;
    sounds_[slot] = std::make_unique<const std::vector<float>>(std::move(samples));
    sounds_ready_.store(slot + 1, std::memory_order_release);
    return static_cast<int>(slot);
}

void SdlSoundPlayer::post(Request request) {
    if (device_ == 0) return;
    const std::size_t head = head_.load(std::memory_order_relaxed);
    // A full queue (the audio thread stalled) drops the request rather than wait.
    if (head - tail_.load(std::memory_order_acquire) >= QUEUE) return;
    queue_[head % QUEUE] = request;
    head_.store(head + 1, std::memory_order_release);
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

    for (int i = 0; i < count; ++i) {
        float sum = 0.0f;
        for (Voice& v : voices_) {
            if (v.samples == nullptr) continue;
            float level = v.gain;
            if (v.fading > 0) level *= static_cast<float>(v.fading) / static_cast<float>(fade);
            sum += (*v.samples)[v.position] * level;
            ++v.position;
            if (v.fading > 0 && --v.fading == 0) v.samples = nullptr;
            else if (v.position >= v.samples->size()) v = Voice{};
        }
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(sum, -1.0f, 1.0f) * 32767.0f));
    }
    mixed_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_release);
}

}  // namespace media
