/*
 * Points a standard stream's descriptor at a temporary file or a pipe, holding a duplicate of the
 * old one until text() or the destructor puts it back.
 */
#include "captured_stream.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "files.hpp"

namespace kelmiro {

namespace {

void flush(int fd) { std::fflush(fd == 1 ? stdout : stderr); }

}  // namespace

CapturedStream::CapturedStream(int fd, Into into) : fd_(fd), into_(into) {
    int target = -1;
    if (into == Into::pipe) {
        int ends[2];
        if (::pipe(ends) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        // Read without waiting, so that so_far() takes what is there and goes on.
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        read_end_ = ends[0];
        target = ends[1];
    } else {
        dir_.emplace();
        target = ::open((dir_->path() / "stream.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (target < 0) throw std::runtime_error(std::string("open: ") + std::strerror(errno));
    }
    // Text buffered earlier goes to the old target here, or it would turn up in the capture.
    flush(fd);
    saved_ = ::dup(fd);
    ::dup2(target, fd);
    ::close(target);
}

CapturedStream::~CapturedStream() {
    restore();
    if (read_end_ >= 0) ::close(read_end_);
}

std::string CapturedStream::so_far() {
    flush(fd_);
    if (into_ == Into::file) return read_bytes(dir_->path() / "stream.txt");
    // Reading empties the pipe, so piped_ keeps what earlier calls took.
    drain();
    return piped_;
}

std::string CapturedStream::text() {
    restore();
    return so_far();
}

void CapturedStream::restore() {
    // A second call does nothing, so the destructor may follow text().
    if (saved_ < 0) return;
    // Buffered text must reach the capture before the descriptor moves back.
    flush(fd_);
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
}

void CapturedStream::drain() {
    char buffer[4096];
    // Ends at -1 when the pipe is empty for now, or at 0 once every write end is closed.
    for (ssize_t n; (n = ::read(read_end_, buffer, sizeof buffer)) > 0;) piped_.append(buffer, static_cast<std::size_t>(n));
}

}  // namespace kelmiro
