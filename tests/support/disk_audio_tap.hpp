// What SDL's disk driver plays, read from named pipes in place of its file: a resting
// device opens its file again for each sound, and a sound asked for while the last
// device is still closing opens a new one beside it. So each opening is given a pipe of
// its own: as soon as a device opens the pipe that SDL_DISKAUDIOFILE names, the tap names
// a new one there for the next. A thread of the tap's own reads each opening to its close
// as one take, with the moment the device opened. Linux only (mkfifo).
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <thread>
#include <vector>

namespace kelmiro {

class DiskAudioTap {
public:
    struct Take {
        std::chrono::steady_clock::time_point opened;
        std::vector<float> samples;  // as samples_of reads them
    };

    // Makes the pipes in `folder`, names the first in SDL_DISKAUDIOFILE and reads them.
    explicit DiskAudioTap(std::filesystem::path folder);
    ~DiskAudioTap();
    DiskAudioTap(const DiskAudioTap&) = delete;
    DiskAudioTap& operator=(const DiskAudioTap&) = delete;

    // Once the device has closed for good: what it played, take by take in the order opened.
    std::vector<Take> finish();
    // The takes' samples one after another.
    static std::vector<float> joined(const std::vector<Take>& takes);

private:
    std::filesystem::path pipe(std::size_t opening) const;
    void make_pipe(std::size_t opening) const;
    void wait_for_openings();

    std::filesystem::path folder_;
    std::atomic<std::size_t> waiting_on_{0};  // the pipe that the next opening will open
    std::deque<Take> takes_;                  // filled by their readers until they end
    std::vector<std::thread> readers_;        // one per opening; the waiter's until it ends
    std::atomic<bool> done_{false};
    std::atomic<bool> ended_{false};
    std::thread waiter_;
};

}  // namespace kelmiro
