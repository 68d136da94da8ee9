#include "speech/speech.hpp"

#include <algorithm>

namespace speech {

namespace {

int step(int speed) { return std::clamp(speed, SPEED_SLOW, SPEED_QUICK) - SPEED_USUAL; }

}  // namespace

// Steps a listener notices without the quick one turning into a blur: about a third
// slower or quicker than the voice's own pace on each platform's scale.
int speech_dispatcher_rate(int speed) { return step(speed) * 35; }
int sapi_rate(int speed) { return step(speed) * 3; }
double web_speech_rate(int speed) {
    const int s = step(speed);
    return s < 0 ? 0.75 : s > 0 ? 1.3 : 1.0;
}

}  // namespace speech
