// The durable files' calls on POSIX systems; see durable_file.hpp. File descriptors,
// flock and fdatasync; nothing of the logger's rules, no SDL, no browser.
#include "files/durable_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace kelmiro::durable_file {
namespace {

std::string error_text(int error) { return std::generic_category().message(error); }

// O_APPEND puts each write at the end of the file as it is at that moment, and O_CLOEXEC keeps the
// descriptor out of programs started later. The mode 0666, less the umask, matters only when the
// flags hold O_CREAT.
int open_retrying(const char* path, int flags) {
    int fd;
    do fd = ::open(path, flags | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path, Origin& origin, OpenError& error) {
    AppendFile file;
    int fd = -1;
    // A second round only when the name went away between the two opens; a dangling
    // link gives the same sign every time, so there is no third.
    for (int round = 0; round < 2 && fd < 0; ++round) {
        // O_EXCL makes the system refuse with EEXIST when the name is there, so success proves
        // that this call made the file.
        fd = open_retrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL);
        origin = Origin::created;
        // Set again in each round, because the write-only try below may have cleared it in the
        // round before.
        file.readable_ = true;
        if (fd >= 0 || errno != EEXIST) break;
        origin = Origin::existing;
        // Without O_CREAT, a file removed since the first open gives ENOENT here, which is what
        // sends the loop round again.
        fd = open_retrying(path.c_str(), O_RDWR);
        // A file that lets us write but not read (mode 0200) is still appended to.
        if (fd < 0 && errno == EACCES) {
            fd = open_retrying(path.c_str(), O_WRONLY);
            file.readable_ = false;
        }
        if (fd < 0 && errno != ENOENT) break;
    }
    if (fd < 0) {
        // Copied at once, since later calls may change errno.
        const int cause = errno;
        error.message = error_text(cause);
        // ENOENT from the creating open means that a folder on the path is missing. From the
        // second open it means a vanished file or a dangling link, which making a folder would not
        // cure.
        error.folder_missing = cause == ENOENT && origin == Origin::created;
        return std::nullopt;
    }
    file.handle_ = fd;
    return file;
}

// The -1 makes a second call do nothing, so a descriptor number that the system has since given to
// another file is not closed by mistake.
void AppendFile::close_now() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
}

// A signal that interrupts the wait is no failure: the wait starts again. The lock binds only
// programs that also call flock.
bool AppendFile::lock(std::string& error) {
    int result;
    do result = ::flock(static_cast<int>(handle_), LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0) error = error_text(errno);
    return result == 0;
}

bool AppendFile::regular() const {
    struct stat info{};
    return ::fstat(static_cast<int>(handle_), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::uint64_t> AppendFile::size(std::string& error) const {
    struct stat info{};
    if (::fstat(static_cast<int>(handle_), &info) != 0) {
        error = error_text(errno);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

// pread takes its own offset and leaves the descriptor's position alone. The count may be smaller
// than asked for before the end of the file is reached.
long long AppendFile::read_at(std::uint64_t offset, char* into, std::size_t count) const {
    ssize_t got;
    do got = ::pread(static_cast<int>(handle_), into, count, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

bool AppendFile::truncate(std::uint64_t length, std::string& error) {
    int result;
    do result = ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    if (result != 0) error = error_text(errno);
    return result == 0;
}

// A short write is not continued here: if 60 of 100 bytes go out, 60 is returned and `error` stays
// untouched, so the caller must compare the count with the size.
long long AppendFile::append(std::string_view bytes, std::string& error) {
    ssize_t written;
    do written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    while (written < 0 && errno == EINTR);
    if (written < 0) error = error_text(errno);
    return written;
}

// On Apple systems a plain fsync may leave the data in the drive's own cache; F_FULLFSYNC asks the
// drive to empty it too.
bool AppendFile::flush_to_disk(std::string& error) {
#if defined(__APPLE__)
    const int result = ::fcntl(static_cast<int>(handle_), F_FULLFSYNC);
#else
    const int result = ::fdatasync(static_cast<int>(handle_));
#endif
    if (result != 0) error = error_text(errno);
    return result == 0;
}

void sync_folder(const std::filesystem::path& folder) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// rename swaps the name in one step only within one file system; across two it fails and both
// files stay as they were.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = error_text(errno);
    return false;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing file is told from an unreadable one only by `error`, which is not cleared
        // here: the caller must pass it in empty.
        if (errno != ENOENT) error = error_text(errno);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            // Taken before close, which may overwrite errno.
            error = error_text(errno);
            ::close(fd);
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

}  // namespace kelmiro::durable_file
