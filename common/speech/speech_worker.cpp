/*
 * Runs a blocking voice engine on its own thread. Callers leave a request in a one-place slot of
 * the shared state, and the worker takes it out and speaks or cancels until closing is set.
 */
#include "speech/speech_worker.hpp"

#include <chrono>
#include <utility>

namespace speech {

// The thread holds its own reference to the shared state and not this, so it may outlive the
// speaker.
WorkerSpeaker::WorkerSpeaker(VoiceConnector connect)
    : shared_(std::make_shared<Shared>()), thread_([s = shared_, c = std::move(connect)] { run(s, c); }) {}

WorkerSpeaker::~WorkerSpeaker() {
    bool finished = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->closing = true;
        shared_->wake.notify_one();
        finished = shared_->finished_wake.wait_for(lock, std::chrono::milliseconds(300),
                                                   [this] { return shared_->finished; });
    }
    // Not finished after 300 ms, say while connect still blocks: the thread is left to end alone.
    if (finished) thread_.join();
    else thread_.detach();
}

void WorkerSpeaker::say(std::vector<std::string> utterances, int speed) {
    hand_over({std::move(utterances), speed});
}

// Empty utterances mean cancel.
void WorkerSpeaker::stop() { hand_over({}); }

void WorkerSpeaker::hand_over(Request request) {
    {
        const std::lock_guard lock(shared_->mutex);
        // A request not yet begun is out of date: the newer one replaces it.
        shared_->pending = std::move(request);
    }
    shared_->wake.notify_one();
}

void WorkerSpeaker::run(const std::shared_ptr<Shared>& shared, const VoiceConnector& connect) {
    // Connecting can wait for a service to start; requests made meanwhile wait in pending.
    std::unique_ptr<VoiceEngine> voice = connect();
    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->wake.wait(lock, [&] { return shared->closing || shared->pending.has_value(); });
        if (shared->closing) break;
        Request request = std::move(*shared->pending);
        shared->pending.reset();
        if (!voice) continue;
        // Unlocked, so that a slow engine call never blocks hand_over.
        lock.unlock();
        if (request.utterances.empty()) voice->cancel();
        else voice->say(request.utterances, request.speed);
        lock.lock();
    }
    lock.unlock();
    if (voice) voice->cancel();
    // Destroyed on this thread because SapiVoice's CoUninitialize must match the CoInitializeEx
    // made here.
    voice.reset();
    lock.lock();
    shared->finished = true;
    shared->finished_wake.notify_all();
}

}  // namespace speech
