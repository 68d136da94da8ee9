// What every platform's session file shares: handing the open file on and closing it
// at the end. The calls themselves are in session_file_posix.cpp and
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

}  // namespace kelmiro::session_file
