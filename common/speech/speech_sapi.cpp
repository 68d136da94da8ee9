// Windows: the system's speech (SAPI's ISpVoice) with an installed Korean voice, reached
// through COM on the speaker's worker thread. Without a Korean voice, or where the
// voice cannot speak (Wine's SAPI answers E_NOTIMPL), one line on standard error and
// then silence: another language's voice would only spell the Korean text out wrongly.
#include <windows.h>
// windows.h first: sapi.h relies on its types.
#include <sapi.h>

#include <cstdio>
#include <memory>
#include <string>

#include "speech/speech.hpp"
#include "speech/speech_worker.hpp"

namespace speech {

namespace {

// Korean's language id as SAPI's voice tokens list it.
constexpr const wchar_t* KOREAN_VOICE = L"Language=412";

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

void say_why(const char* what, HRESULT result) {
    std::fprintf(stderr, "reading aloud: %s (0x%08lx); nothing is read aloud\n", what,
                 static_cast<unsigned long>(result));
}

template <typename T>
void release(T*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The first Korean voice installed, or nothing.
ISpObjectToken* korean_voice_token() {
    ISpObjectTokenCategory* category = nullptr;
    ISpObjectToken* token = nullptr;
    IEnumSpObjectTokens* tokens = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_SpObjectTokenCategory, nullptr, CLSCTX_ALL, IID_ISpObjectTokenCategory,
                                   reinterpret_cast<void**>(&category))) &&
        SUCCEEDED(category->SetId(SPCAT_VOICES, FALSE)) &&
        SUCCEEDED(category->EnumTokens(KOREAN_VOICE, nullptr, &tokens)) && tokens) {
        if (tokens->Next(1, &token, nullptr) != S_OK) token = nullptr;
    }
    release(tokens);
    release(category);
    return token;
}

class SapiVoice : public VoiceEngine {
public:
    explicit SapiVoice(ISpVoice* voice) : voice_(voice) {}
    ~SapiVoice() override {
        release(voice_);
        CoUninitialize();
    }

    void cancel() override {
        if (voice_) voice_->Speak(nullptr, SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
    }
    void say(const std::vector<std::string>& utterances, int speed) override {
        if (!voice_) return;
        voice_->SetRate(sapi_rate(speed));
        DWORD flags = SPF_ASYNC | SPF_PURGEBEFORESPEAK | SPF_IS_NOT_XML;
        for (const std::string& text : utterances) {
            const HRESULT result = voice_->Speak(wide(text).c_str(), flags, nullptr);
            if (FAILED(result)) {
                // A voice that cannot speak stays silent from now on; said once.
                say_why("the Korean voice cannot speak", result);
                release(voice_);
                return;
            }
            flags &= ~static_cast<DWORD>(SPF_PURGEBEFORESPEAK);
        }
    }

private:
    ISpVoice* voice_;
};

std::unique_ptr<VoiceEngine> connect_sapi() {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(started)) {
        say_why("COM did not start", started);
        return nullptr;
    }
    ISpVoice* voice = nullptr;
    const HRESULT made =
        CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&voice));
    if (FAILED(made)) {
        say_why("no system speech (SAPI)", made);
        CoUninitialize();
        return nullptr;
    }
    ISpObjectToken* token = korean_voice_token();
    if (token == nullptr) {
        std::fputs("reading aloud: no Korean voice is installed; nothing is read aloud\n", stderr);
        release(voice);
        CoUninitialize();
        return nullptr;
    }
    const HRESULT chosen = voice->SetVoice(token);
    release(token);
    if (FAILED(chosen)) {
        say_why("the Korean voice could not be chosen", chosen);
        release(voice);
        CoUninitialize();
        return nullptr;
    }
    return std::make_unique<SapiVoice>(voice);
}

}  // namespace

std::unique_ptr<Speaker> open_system_speaker() { return std::make_unique<WorkerSpeaker>(connect_sapi); }

}  // namespace speech
