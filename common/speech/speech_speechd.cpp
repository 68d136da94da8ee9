// Linux: speech-dispatcher through its client library, libspeechd. The library is
// opened at run time, so the game starts and plays on a system without it; the
// connection is made on the speaker's worker thread, because speech-dispatcher may
// first have to be started. Without the library or the service: one line on standard
// error, then silence.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "speech/speech.hpp"
#include "speech/speech_worker.hpp"

namespace speech {

namespace {

// The few calls used, as libspeechd.so.2 exports them (its enums are passed as int).
struct SpdConnection;
using SpdOpen2 = SpdConnection* (*)(const char*, const char*, const char*, int, const void*, int, char**);
using SpdClose = void (*)(SpdConnection*);
using SpdSay = int (*)(SpdConnection*, int, const char*);
using SpdCancel = int (*)(SpdConnection*);
using SpdSetLanguage = int (*)(SpdConnection*, const char*);
using SpdSetRate = int (*)(SpdConnection*, int);

constexpr int SPD_MODE_THREADED = 1;
// Text priority: queued after one another, cancelled together.
constexpr int SPD_TEXT = 3;

class DispatcherVoice : public VoiceEngine {
public:
    DispatcherVoice(void* library, SpdConnection* connection)
        : library_(library), connection_(connection),
          close_(reinterpret_cast<SpdClose>(dlsym(library, "spd_close"))),
          say_(reinterpret_cast<SpdSay>(dlsym(library, "spd_say"))),
          cancel_(reinterpret_cast<SpdCancel>(dlsym(library, "spd_cancel"))),
          set_rate_(reinterpret_cast<SpdSetRate>(dlsym(library, "spd_set_voice_rate"))) {
        if (const auto set_language = reinterpret_cast<SpdSetLanguage>(dlsym(library, "spd_set_language")))
            set_language(connection_, "ko");
    }
    ~DispatcherVoice() override {
        if (close_) close_(connection_);
        dlclose(library_);
    }

    void cancel() override {
        if (cancel_) cancel_(connection_);
    }
    void say(const std::vector<std::string>& utterances, int speed) override {
        cancel();
        if (set_rate_) set_rate_(connection_, speech_dispatcher_rate(speed));
        if (!say_) return;
        for (const std::string& text : utterances) say_(connection_, SPD_TEXT, text.c_str());
    }

private:
    void* library_;
    SpdConnection* connection_;
    SpdClose close_;
    SpdSay say_;
    SpdCancel cancel_;
    SpdSetRate set_rate_;
};

std::unique_ptr<VoiceEngine> connect_dispatcher() {
    void* library = dlopen("libspeechd.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fputs("reading aloud: speech-dispatcher (libspeechd.so.2) is not installed; nothing is read aloud\n",
                   stderr);
        return nullptr;
    }
    const auto open2 = reinterpret_cast<SpdOpen2>(dlsym(library, "spd_open2"));
    char* error = nullptr;
    // No address: the library's own choice (SPEECHD_ADDRESS, else the user's socket),
    // starting the service if it is not running.
    SpdConnection* connection =
        open2 ? open2("kelmiro", "reading", nullptr, SPD_MODE_THREADED, nullptr, 1, &error) : nullptr;
    if (connection == nullptr) {
        // The library's reason can run over several lines; it is said on one.
        std::string reason = error ? error : "no spd_open2";
        for (char& c : reason)
            if (c == '\n' || c == '\r') c = ' ';
        while (!reason.empty() && reason.back() == ' ') reason.pop_back();
        std::fprintf(stderr, "reading aloud: no connection to speech-dispatcher (%s); nothing is read aloud\n",
                     reason.c_str());
        std::free(error);
        // The library stays loaded: a later try needs it again.
        return nullptr;
    }
    return std::make_unique<DispatcherVoice>(library, connection);
}

}  // namespace

std::unique_ptr<Speaker> open_system_speaker() { return std::make_unique<WorkerSpeaker>(connect_dispatcher); }

}  // namespace speech
