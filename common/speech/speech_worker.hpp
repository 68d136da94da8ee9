// The desktop speakers' worker thread: the frame loop hands it the latest request and
// goes on; the thread connects to the voice (which can take a while, or fail) and carries
// the requests out in order, a newer one replacing any not yet begun. Portable (std::thread).
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/speech.hpp"

namespace speech {

// A platform's voice, used from the worker thread alone.
class VoiceEngine {
public:
    virtual ~VoiceEngine() = default;
    // Cancels what is being read.
    virtual void cancel() = 0;
    // Queues the utterances after cancelling what is being read.
    virtual void say(const std::vector<std::string>& utterances, int speed) = 0;
};

// Made on the worker thread; nothing when there is no voice (it has said why, once).
using VoiceConnector = std::function<std::unique_ptr<VoiceEngine>()>;

class WorkerSpeaker : public Speaker {
public:
    explicit WorkerSpeaker(VoiceConnector connect);
    // Cancels what is being read and ends the thread. A thread still connecting, or
    // held by a service that stopped answering, is left to finish on its own after a
    // short wait: quitting never hangs on a voice.
    ~WorkerSpeaker() override;

    void say(std::vector<std::string> utterances, int speed) override;
    void stop() override;

private:
    struct Request {
        std::vector<std::string> utterances;  // empty: only cancel
        int speed = SPEED_USUAL;
    };
    // Shared with the thread, which may outlive the speaker while it connects.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Request> pending;
        std::condition_variable finished_wake;
        bool closing = false;
        bool finished = false;
    };
    static void run(const std::shared_ptr<Shared>& shared, const VoiceConnector& connect);
    void hand_over(Request request);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace speech
