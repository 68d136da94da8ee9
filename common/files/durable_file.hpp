// The file calls under every file the game keeps: the session file appended to under its
// lock, the players' lock file, and the players' list and sense settings read and
// replaced whole. One implementation per platform (durable_file_posix.cpp,
// durable_file_windows.cpp); what goes in which file is the callers' business (the
// logger, the players' store, the sense settings), not this layer's. No SDL, no browser.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kelmiro::durable_file {

// How `AppendFile::open` found the file.
enum class Origin { created, existing };

// Why an open failed: the system's message, and whether the folder is missing (so that
// the caller can make it and try once more).
struct OpenError {
    std::string message;
    bool folder_missing = false;
};

// One file (the session file, or the players' lock file), open for appending (and for
// reading where the file allows it) while this object lives. Moves, never copies; closing also releases the lock.
class AppendFile {
public:
    // Creates the file when it is missing, in one exclusive step (no separate existence
    // test), and says which of the two happened. A file that cannot be opened for
    // reading is opened for writing alone; `readable()` tells.
    static std::optional<AppendFile> open(const std::filesystem::path& path, Origin& origin, OpenError& error);

    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Blocks until this process holds the exclusive advisory lock of the whole file.
    bool lock(std::string& error);
    bool readable() const { return readable_; }
    // A plain file (not a device or a pipe): only such a file is repaired or cut back.
    bool regular() const;
    std::optional<std::uint64_t> size(std::string& error) const;
    // At most `max_bytes` ending at `end`; nothing when they cannot be read.
    std::optional<std::string> read_tail(std::uint64_t end, std::size_t max_bytes) const;
    bool truncate(std::uint64_t length, std::string& error);
    // One write at the end of the file: the number of bytes that went out, or -1 with
    // `error` set.
    long long append(std::string_view bytes, std::string& error);
    // The file's data on the disk itself before this returns.
    bool flush_to_disk(std::string& error);

private:
    AppendFile() = default;
    void close_now();
    // One read of at most `count` bytes at `offset`, an interruption retried: the bytes
    // read, 0 at the end of the file, -1 on an error.
    long long read_at(std::uint64_t offset, char* into, std::size_t count) const;

    std::intptr_t handle_ = -1;  // a file descriptor, or a Windows HANDLE
    bool readable_ = false;
};

// Makes a name just created in `folder` survive a power cut; best effort, silent.
void sync_folder(const std::filesystem::path& folder);

// Puts `from` in the place of `to` in one step: a reader sees the old file or the new
// one, never a part. False with `error` set when it could not be done.
bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);

// The whole of a small file: nothing when it is missing (`error` left empty), nothing
// with `error` set when it is there but cannot be read. System calls rather than
// iostreams, which the browser build uses nowhere else: they made its download a third
// larger.
std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error);

// Writes `bytes` as `file` whole: to a new file beside it (`file` with ".new"), flushed to
// the disk and put in its place with replace_file, so that a cut leaves the old file or
// the new one. False with `error` set when any step failed.
bool write_whole_file(const std::filesystem::path& file, std::string_view bytes, std::string& error);

}  // namespace kelmiro::durable_file
