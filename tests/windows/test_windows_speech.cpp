// The Windows voice where none can speak (Wine's SAPI answers E_NOTIMPL, and it lists no
// Korean voice): asking to read returns at once, nothing fails, and standard error gets
// one line saying that nothing is read aloud, however often it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "speech/speech.hpp"

namespace {

TEST(WindowsSpeech, WithoutAVoiceEveryRequestReturnsAtOnceAndItIsSaidOnce) {
    testing::internal::CaptureStderr();
    double slowest_ms = 0;
    {
        const auto speaker = speech::open_system_speaker();
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            speaker->say({"사과 천이백 원, 모두 천이백 원 입니다.", "팔백 원"}, speech::SPEED_USUAL);
            speaker->stop();
            slowest_ms = std::max(slowest_ms, std::chrono::duration<double, std::milli>(
                                                  std::chrono::steady_clock::now() - start).count());
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    const std::string said = testing::internal::GetCapturedStderr();
    std::printf("standard error: %s", said.c_str());
    EXPECT_LT(slowest_ms, 20);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("reading aloud: ", 0), 0u) << said;
    EXPECT_NE(said.find("nothing is read aloud"), std::string::npos) << said;
}

TEST(WindowsSpeech, TheSpeedsMapOntoSapisRate) {
    EXPECT_EQ(speech::sapi_rate(speech::SPEED_SLOW), -3);
    EXPECT_EQ(speech::sapi_rate(speech::SPEED_USUAL), 0);
    EXPECT_EQ(speech::sapi_rate(speech::SPEED_QUICK), 3);
    EXPECT_EQ(speech::sapi_rate(0), -3);
    EXPECT_EQ(speech::sapi_rate(9), 3);
}

}  // namespace
