// The durable files' calls on Windows; see durable_file.hpp. Wide-character paths,
// LockFileEx and FlushFileBuffers; nothing of the logger's rules, no SDL, no browser.
#include "files/durable_file.hpp"

#include <windows.h>

#include <algorithm>
#include <string>

namespace kelmiro::durable_file {
namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// The system's own words for an error, in UTF-8 like every other text of the game.
std::string error_text(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide = length > 0 ? std::wstring(text, length) : L"";
    if (text != nullptr) LocalFree(text);
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L'.')) wide.pop_back();
    if (wide.empty()) return "Windows error " + std::to_string(error);
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
    return utf8;
}

// Everyone may read and append beside us (a second copy of the game, a caregiver's
// viewer); the lock, not the sharing mode, keeps two rows apart.
HANDLE open_file(const std::filesystem::path& path, DWORD access, DWORD disposition) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Writing data is asked for as well as appending: cutting a torn tail back needs it.
constexpr DWORD WRITE_ACCESS = FILE_APPEND_DATA | FILE_WRITE_DATA;

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return where;
}

}  // namespace

std::optional<AppendFile> AppendFile::open(const std::filesystem::path& path, Origin& origin, OpenError& error) {
    AppendFile file;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD cause = ERROR_SUCCESS;
    // A second round only when the name went away between the two opens.
    for (int round = 0; round < 2 && handle == INVALID_HANDLE_VALUE; ++round) {
        origin = Origin::created;
        file.readable_ = true;
        handle = open_file(path, GENERIC_READ | WRITE_ACCESS, CREATE_NEW);
        if (handle != INVALID_HANDLE_VALUE) break;
        cause = GetLastError();
        if (cause != ERROR_FILE_EXISTS && cause != ERROR_ALREADY_EXISTS) break;
        origin = Origin::existing;
        handle = open_file(path, GENERIC_READ | WRITE_ACCESS, OPEN_EXISTING);
        if (handle == INVALID_HANDLE_VALUE) cause = GetLastError();
        // A file that lets us write but not read is still appended to.
        if (handle == INVALID_HANDLE_VALUE && cause == ERROR_ACCESS_DENIED) {
            handle = open_file(path, WRITE_ACCESS, OPEN_EXISTING);
            if (handle == INVALID_HANDLE_VALUE) cause = GetLastError();
            file.readable_ = false;
        }
        if (handle == INVALID_HANDLE_VALUE && cause != ERROR_FILE_NOT_FOUND) break;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error.message = error_text(cause);
        error.folder_missing = cause == ERROR_PATH_NOT_FOUND && origin == Origin::created;
        return std::nullopt;
    }
    file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    return file;
}

void AppendFile::close_now() {
    if (handle_ == -1) return;
    // Closing releases the lock too, but only once the system gets to it: a second copy
    // of the game waiting for it should not wait for that.
    OVERLAPPED whole = at_offset(0);
    UnlockFileEx(as_handle(handle_), 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(as_handle(handle_));
    handle_ = -1;
}

bool AppendFile::lock(std::string& error) {
    OVERLAPPED whole = at_offset(0);
    if (LockFileEx(as_handle(handle_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) return true;
    error = error_text(GetLastError());
    return false;
}

bool AppendFile::regular() const {
    BY_HANDLE_FILE_INFORMATION info{};
    return GetFileType(as_handle(handle_)) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(as_handle(handle_), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::optional<std::uint64_t> AppendFile::size(std::string& error) const {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(as_handle(handle_), &size)) {
        error = error_text(GetLastError());
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

long long AppendFile::read_at(std::uint64_t offset, char* into, std::size_t count) const {
    OVERLAPPED where = at_offset(offset);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), into, want, &got, &where)) return -1;
    return got;
}

bool AppendFile::truncate(std::uint64_t length, std::string& error) {
    LARGE_INTEGER where{};
    where.QuadPart = static_cast<LONGLONG>(length);
    if (SetFilePointerEx(as_handle(handle_), where, nullptr, FILE_BEGIN) && SetEndOfFile(as_handle(handle_)))
        return true;
    error = error_text(GetLastError());
    return false;
}

long long AppendFile::append(std::string_view bytes, std::string& error) {
    // Both offsets all ones: the system writes at the end of the file as it is at that
    // moment, as a handle opened for appending alone would.
    OVERLAPPED at_end{};
    at_end.Offset = 0xFFFFFFFFu;
    at_end.OffsetHigh = 0xFFFFFFFFu;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(as_handle(handle_), bytes.data(), want, &written, &at_end)) {
        error = error_text(GetLastError());
        return -1;
    }
    return written;
}

bool AppendFile::flush_to_disk(std::string& error) {
    if (FlushFileBuffers(as_handle(handle_))) return true;
    error = error_text(GetLastError());
    return false;
}

void sync_folder(const std::filesystem::path& folder) {
    // NTFS journals a new name itself; flushing the folder is only asked for where the
    // system allows it.
    HANDLE dir = CreateFileW(folder.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE |
                             FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) return;
    FlushFileBuffers(dir);
    CloseHandle(dir);
}

bool replace_file(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error) {
    // A reader that opened the old file with delete sharing (as this game does) does not
    // stop the replacement.
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    error = error_text(GetLastError());
    return false;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path, std::string& error) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND) error = error_text(why);
        return std::nullopt;
    }
    std::string bytes;
    char chunk[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
            error = error_text(GetLastError());
            CloseHandle(file);
            return std::nullopt;
        }
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    CloseHandle(file);
    return bytes;
}

}  // namespace kelmiro::durable_file
