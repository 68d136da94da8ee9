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
    open_ = open_device(preferred_rate, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &have);
    if (!open_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    rate_ = have.freq;
    buffer_samples_ = have.samples;
    opened_ = true;
    keeper_ = std::thread([this] { keep(); });
    closer_ = std::thread([this] { close_rested(); });
}

SdlSoundPlayer::~SdlSoundPlayer() {
    if (!opened_) return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    closer_wake_.notify_one();
    keeper_.join();
    // The closer closes what it was handed before it ends.
    closer_.join();
    // The game's loop may have shut SDL down already, which closed the device with it.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) return;
    // Waits for a callback under way, so nothing of this object is read after it goes.
    if (open_) SDL_CloseAudioDevice(open_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::unique_ptr<SdlSoundPlayer::Opening> SdlSoundPlayer::open_device(int rate, int allowed_changes,
                                                                     SDL_AudioSpec* have) {
    auto opening = std::make_unique<Opening>();
    opening->player = this;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(std::max(64, rate / BUFFERS_PER_SECOND));
    want.callback = &SdlSoundPlayer::callback;
    want.userdata = opening.get();
    silent_.store(0, std::memory_order_release);
    opening->device = SDL_OpenAudioDevice(nullptr, 0, &want, have, allowed_changes);
    if (opening->device == 0) {
        say_no_sound_once(SDL_GetError());
        return nullptr;
    }
    resting_.store(false, std::memory_order_release);
    SDL_PauseAudioDevice(opening->device, 0);
    return opening;
}

bool SdlSoundPlayer::request_waiting() const {
    return head_.load(std::memory_order_acquire) != tail_.load(std::memory_order_acquire);
}

bool SdlSoundPlayer::sound_waiting() {
    // Only while the device rests: the keeper is the queue's reader then. A stop finds
    // nothing sounding (the device rested in silence), so it is done with here.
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
            // The lock is held only to wait and look, never while the device opens: the
            // frame loop takes it to wake the keeper, and must not wait.
            std::unique_lock<std::mutex> lock(mutex_);
            if (open_) {
                wake_.wait_for(lock, LOOK_EVERY, [this] { return ending_; });
            } else {
                wake_.wait(lock, [this] { return ending_ || request_waiting(); });
            }
            if (ending_) return;
        }
        if (open_) {
            if (silent_.load(std::memory_order_acquire) < linger) continue;
            // Decided between two callbacks, so that no sound starts and is cut at once. A
            // sound asked for but not yet mixed keeps the device open: that rest never
            // begins. Once quiet, the device plays silence, and a sound asked for after
            // opens a new one.
            SDL_LockAudioDevice(open_->device);
            const bool quiet = silent_.load(std::memory_order_acquire) >= linger && !request_waiting();
            if (quiet) open_->quiet.store(true, std::memory_order_release);
            SDL_UnlockAudioDevice(open_->device);
            if (!quiet) continue;
            closes_under_way_.fetch_add(1, std::memory_order_acq_rel);
            resting_.store(true, std::memory_order_release);
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                to_close_.push_back(std::move(open_));
            }
            closer_wake_.notify_one();
        } else if (sound_waiting()) {
            // The rate that the sounds were made at, converted by SDL if the device differs.
            open_ = open_device(rate_, 0, nullptr);
            // Without a device the sounds asked for are dropped; the next one tries again.
            if (!open_) tail_.store(head_.load(std::memory_order_acquire), std::memory_order_release);
        }
    }
}

void SdlSoundPlayer::close_rested() {
    while (true) {
        std::unique_ptr<Opening> opening;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            closer_wake_.wait(lock, [this] { return ending_ || !to_close_.empty(); });
            if (to_close_.empty()) return;
            opening = std::move(to_close_.front());
            to_close_.erase(to_close_.begin());
        }
        // Waits for SDL's audio thread to drain and end: the opening is freed only after.
        if (SDL_WasInit(SDL_INIT_AUDIO) != 0) SDL_CloseAudioDevice(opening->device);
        opening.reset();
        closes_under_way_.fetch_sub(1, std::memory_order_acq_rel);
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

void SdlSoundPlayer::callback(void* opening, Uint8* stream, int bytes) {
    const auto* own = static_cast<const Opening*>(opening);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const int count = bytes / static_cast<int>(sizeof(std::int16_t));
    if (own->quiet.load(std::memory_order_acquire)) {
        std::fill(out, out + count, std::int16_t{0});
        own->player->mixed_.fetch_add(static_cast<std::uint64_t>(count), std::memory_order_release);
        return;
    }
    own->player->mix(out, count);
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
