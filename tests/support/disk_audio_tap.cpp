// The disk driver's output through named pipes; see disk_audio_tap.hpp.
#include "disk_audio_tap.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "spectrum.hpp"

namespace kelmiro {

DiskAudioTap::DiskAudioTap(std::filesystem::path folder) : folder_(std::move(folder)) {
    make_pipe(0);
    setenv("SDL_DISKAUDIOFILE", pipe(0).c_str(), 1);
    waiter_ = std::thread([this] { wait_for_openings(); });
}

DiskAudioTap::~DiskAudioTap() { finish(); }

std::filesystem::path DiskAudioTap::pipe(std::size_t opening) const {
    return folder_ / ("opening-" + std::to_string(opening) + ".raw");
}

void DiskAudioTap::make_pipe(std::size_t opening) const {
    if (mkfifo(pipe(opening).c_str(), 0600) != 0) throw std::runtime_error("no named pipe at " + pipe(opening).string());
}

void DiskAudioTap::wait_for_openings() {
    for (std::size_t opening = 0;; ++opening) {
        // Waits for a device to open the pipe.
        const int fd = open(pipe(opening).c_str(), O_RDONLY);
        if (fd < 0) break;
        const auto opened = std::chrono::steady_clock::now();
        if (done_) {
            close(fd);
            break;
        }
        // The next opening gets a pipe of its own. SDL may read the variable meanwhile on
        // the player's thread: glibc never frees a value that it replaced, so SDL sees the
        // old pipe's name or the new one's.
        make_pipe(opening + 1);
        setenv("SDL_DISKAUDIOFILE", pipe(opening + 1).c_str(), 1);
        waiting_on_ = opening + 1;
        Take& take = takes_.emplace_back(Take{opened, {}});
        readers_.emplace_back([fd, &take] {
            std::string bytes;
            char buffer[4096];
            for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
            close(fd);
            take.samples = samples_of_bytes(bytes);
        });
    }
    ended_ = true;
}

std::vector<DiskAudioTap::Take> DiskAudioTap::finish() {
    if (waiter_.joinable()) {
        done_ = true;
        // The waiter waits in open() for the next writer: be that writer, writing nothing.
        // Opening fails while no reader waits, so it is tried until the waiter has ended.
        while (!ended_) {
            const int fd = open(pipe(waiting_on_).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        waiter_.join();
        for (std::thread& reader : readers_) reader.join();
        readers_.clear();
    }
    std::vector<Take> takes;
    for (Take& take : takes_)
        if (!take.samples.empty()) takes.push_back(take);
    return takes;
}

std::vector<float> DiskAudioTap::joined(const std::vector<Take>& takes) {
    std::vector<float> all;
    for (const Take& take : takes) all.insert(all.end(), take.samples.begin(), take.samples.end());
    return all;
}

}  // namespace kelmiro
