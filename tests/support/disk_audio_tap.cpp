// The disk driver's output through a named pipe; see disk_audio_tap.hpp.
#include "disk_audio_tap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "spectrum.hpp"

namespace kelmiro {

DiskAudioTap::DiskAudioTap(std::filesystem::path pipe) : pipe_(std::move(pipe)) {
    if (mkfifo(pipe_.c_str(), 0600) != 0) throw std::runtime_error("no named pipe at " + pipe_.string());
    reader_ = std::thread([this] { read_takes(); });
}

DiskAudioTap::~DiskAudioTap() { finish(); }

void DiskAudioTap::read_takes() {
    while (true) {
        // Waits for the device to open the pipe.
        const int fd = open(pipe_.c_str(), O_RDONLY);
        if (fd < 0) break;
        Take take{std::chrono::steady_clock::now(), {}};
        std::string bytes;
        char buffer[4096];
        for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
        close(fd);
        take.samples = samples_of_bytes(bytes);
        if (!take.samples.empty()) takes_.push_back(std::move(take));
        if (done_) break;
    }
    ended_ = true;
}

std::vector<DiskAudioTap::Take> DiskAudioTap::finish() {
    if (reader_.joinable()) {
        done_ = true;
        // The reader waits in open() for the next writer: be that writer, writing nothing.
        // Opening fails while no reader waits, so it is tried until the reader has ended.
        while (!ended_) {
            const int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader_.join();
    }
    return takes_;
}

std::vector<float> DiskAudioTap::joined(const std::vector<Take>& takes) {
    std::vector<float> all;
    for (const Take& take : takes) all.insert(all.end(), take.samples.begin(), take.samples.end());
    return all;
}

}  // namespace kelmiro
