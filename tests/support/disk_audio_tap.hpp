// What SDL's disk driver plays, read from a named pipe in place of its file: the driver
// empties its file each time the device opens, and a resting device opens it again for
// each sound. A thread of the tap's own reads each opening to its close as one take,
// with the moment the device opened. Linux only (mkfifo).
#pragma once

#include <atomic>
#include <chrono>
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

    // Makes the pipe at `pipe` (SDL_DISKAUDIOFILE is the caller's to set) and reads it.
    explicit DiskAudioTap(std::filesystem::path pipe);
    ~DiskAudioTap();
    DiskAudioTap(const DiskAudioTap&) = delete;
    DiskAudioTap& operator=(const DiskAudioTap&) = delete;

    const std::filesystem::path& path() const { return pipe_; }
    // Once the device has closed for good: what it played, take by take.
    std::vector<Take> finish();
    // The takes' samples one after another.
    static std::vector<float> joined(const std::vector<Take>& takes);

private:
    void read_takes();

    std::filesystem::path pipe_;
    std::vector<Take> takes_;  // the reader's until it ends
    std::atomic<bool> done_{false};
    std::atomic<bool> ended_{false};
    std::thread reader_;
};

}  // namespace kelmiro
