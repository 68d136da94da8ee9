// Reading aloud with the system's own Korean voice: one small interface, one file per
// platform picked by CMake (speech_speechd.cpp: speech-dispatcher; speech_sapi.cpp:
// SAPI; speech_web_speech.cpp: the browser's speechSynthesis). Every call returns at once: the
// voice is reached from a worker thread or through an asynchronous API, so the frame
// loop never waits for it. A missing service or voice makes a speaker that says nothing
// and, on the desktop, one line on standard error.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace speech {

// Reading speed: 1 slow, 2 the voice's usual pace, 3 quick.
inline constexpr int SPEED_SLOW = 1;
inline constexpr int SPEED_USUAL = 2;
inline constexpr int SPEED_QUICK = 3;

class Speaker {
public:
    virtual ~Speaker() = default;
    // Cancels whatever is being read, then reads the utterances in order, in Korean.
    virtual void say(std::vector<std::string> utterances, int speed) = 0;
    // Cancels whatever is being read or waiting to be read.
    virtual void stop() = 0;
};

// The platform's speaker. Connecting to the voice starts here and finishes later.
std::unique_ptr<Speaker> open_system_speaker();

// The speed as each platform's rate, clamped to 1..3 first.
int speech_dispatcher_rate(int speed);  // -100..100, 0 usual
int sapi_rate(int speed);               // -10..10, 0 usual
double web_speech_rate(int speed);      // 0.1..10, 1 usual

}  // namespace speech
