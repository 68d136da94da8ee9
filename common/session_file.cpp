// What every platform's session file shares: handing the open file on, closing it at
// the end, and reading its tail. The calls themselves are in session_file_posix.cpp and
// session_file_windows.cpp; -1 means no file there (also as a Windows handle).
#include "session_file.hpp"

namespace kelmiro::session_file {

AppendFile::AppendFile(AppendFile&& other) noexcept : handle_(other.handle_), readable_(other.readable_) {
    other.handle_ = -1;
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        close_now();
        handle_ = other.handle_;
        readable_ = other.readable_;
        other.handle_ = -1;
    }
    return *this;
}

AppendFile::~AppendFile() { close_now(); }

std::optional<std::string> AppendFile::read_tail(std::uint64_t end, std::size_t max_bytes) const {
    if (!readable_) return std::nullopt;
    const std::uint64_t start = end > max_bytes ? end - max_bytes : 0;
    std::string bytes(static_cast<std::size_t>(end - start), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long got = read_at(start + done, bytes.data() + done, bytes.size() - done);
        if (got <= 0) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

}  // namespace kelmiro::session_file
