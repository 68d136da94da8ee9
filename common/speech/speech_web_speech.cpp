// The browser: speechSynthesis with a Korean ("ko") voice. The calls are asynchronous by
// nature, so no thread is needed. Without a Korean voice nothing is spoken (the page
// looks for one in the same way to show the setting as not available).
#include <emscripten.h>

#include <string>

#include "speech/speech.hpp"

namespace speech {

namespace {

// clang-format off
// No backslash escapes in here: the C++ compiler would turn them into the characters.
EM_JS(void, kel_speech_say, (const char* lines_ptr, double rate), {
    var synth = window.speechSynthesis;
    if (!synth) return;
    synth.cancel();
    var voice = synth.getVoices().find(function(v) { return String(v.lang).split(/[-_]/)[0].toLowerCase() === 'ko'; });
    if (!voice) return;
    UTF8ToString(lines_ptr).split(String.fromCharCode(10)).forEach(function(text) {
        var utterance = new SpeechSynthesisUtterance(text);
        utterance.voice = voice;
        utterance.lang = voice.lang;
        utterance.rate = rate;
        synth.speak(utterance);
    });
});

EM_JS(void, kel_speech_cancel, (), {
    if (window.speechSynthesis) window.speechSynthesis.cancel();
});
// clang-format on

class WebSpeaker : public Speaker {
public:
    ~WebSpeaker() override { kel_speech_cancel(); }

    void say(std::vector<std::string> utterances, int speed) override {
        std::string lines;
        for (const std::string& text : utterances) {
            if (!lines.empty()) lines += '\n';
            lines += text;
        }
        kel_speech_say(lines.c_str(), web_speech_rate(speed));
    }
    void stop() override { kel_speech_cancel(); }
};

}  // namespace

std::unique_ptr<Speaker> open_system_speaker() { return std::make_unique<WebSpeaker>(); }

}  // namespace speech
