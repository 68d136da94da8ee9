// Session counters and their CSV file. A row reaches the file whole or not at all and
// is on disk before finish returns; a row that cannot be written waits in memory for
// the next attempt. Failures go to standard error and never reach the caller.
// POSIX file calls only: no SDL, no browser.
#include "shared_session_logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <system_error>

#include "install_layout.hpp"

#ifndef KELMIRO_COMMON_DIR
#error "KELMIRO_COMMON_DIR must name the family's shared directory"
#endif

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view HEADER_ROW =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

constexpr const char* COUNTERS[] = {"levels_cleared", "correct_actions", "wrong_actions",
                                    "hints_used",     "restarts",        "score"};

// One line per failure; the game goes on.
void report(const char* what, const fs::path& file, const std::string& error, const std::string& note = "") {
    std::fprintf(stderr, "session log: %s %s: %s%s\n", what, file.c_str(), error.c_str(), note.c_str());
}

std::string system_error_text(int error) { return std::generic_category().message(error); }

void append_field(std::string& row, std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += value;
        return;
    }
    row += '"';
    for (const char c : value) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

// Local wall-clock time to the second, the fraction dropped (also before 1970).
std::string local_time_text(SessionLogger::TimePoint t) {
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Length of the file up to its last row end, a line feed outside quotes; what follows is
// a row torn by a crash. Quotes inside a field are doubled, so their count's parity
// tells whether a line feed belongs to a quoted field. -1 when the file cannot be read.
off_t complete_rows_length(int fd, off_t size) {
    char buffer[16384];
    bool quoted = false;
    off_t complete = 0;
    off_t pos = 0;
    while (pos < size) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(sizeof buffer), size - pos));
        const ssize_t got = ::pread(fd, buffer, want, pos);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        for (ssize_t i = 0; i < got; ++i) {
            if (buffer[i] == '"')
                quoted = !quoted;
            else if (buffer[i] == '\n' && !quoted)
                complete = pos + i + 1;
        }
        pos += got;
    }
    return complete;
}

// A crash while the very first append went out leaves a piece of the header alone.
bool holds_torn_header(int fd, off_t size) {
    if (size <= 0 || size >= static_cast<off_t>(HEADER_ROW.size())) return false;
    char buffer[HEADER_ROW.size()];
    const ssize_t got = ::pread(fd, buffer, static_cast<std::size_t>(size), 0);
    return got == size && HEADER_ROW.compare(0, static_cast<std::size_t>(size), std::string_view(buffer, got)) == 0;
}

int flush_to_disk(int fd) {
#if defined(__APPLE__)
    return ::fcntl(fd, F_FULLFSYNC);
#else
    return ::fdatasync(fd);
#endif
}

int open_for_append(const fs::path& file) {
    int fd;
    do fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Appends the rows, with the header on a new file, in one write. On any failure the
// file is left as it was found (a torn tail excepted, which is cut in any case) and
// one line goes to standard error.
bool append_rows(const fs::path& file, const std::vector<std::string>& rows) {
    const std::string kept =
        "; " + std::to_string(rows.size()) + (rows.size() == 1 ? " row" : " rows") + " kept to write later";
    struct stat info{};
    bool existed = ::stat(file.c_str(), &info) == 0;

    int fd = open_for_append(file);
    if (fd < 0 && errno == ENOENT) {
        // The folder vanished or could not be made at start; it may be possible now.
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            report("cannot create the folder of", file, ec.message(), kept);
            return false;
        }
        existed = false;
        fd = open_for_append(file);
    }
    if (fd < 0) {
        report("cannot open", file, system_error_text(errno), kept);
        return false;
    }
    const bool created = !existed;

    if (::fstat(fd, &info) != 0) {
        report("cannot inspect", file, system_error_text(errno), kept);
        ::close(fd);
        return false;
    }
    const bool regular = S_ISREG(info.st_mode);
    off_t complete = 0;
    bool needs_header = created;
    if (regular) {
        complete = complete_rows_length(fd, info.st_size);
        if (complete < 0) {
            report("cannot read", file, system_error_text(errno), kept);
            ::close(fd);
            return false;
        }
        if (complete == 0 && holds_torn_header(fd, info.st_size)) needs_header = true;
        if (complete < info.st_size && ::ftruncate(fd, complete) != 0) {
            report("cannot cut the torn last row of", file, system_error_text(errno), kept);
            ::close(fd);
            return false;
        }
    }

    std::size_t length = needs_header ? HEADER_ROW.size() : 0;
    for (const std::string& row : rows) length += row.size();
    std::string text;
    text.reserve(length);
    if (needs_header) text += HEADER_ROW;
    for (const std::string& row : rows) text += row;

    ssize_t written;
    do written = ::write(fd, text.data(), text.size());
    while (written < 0 && errno == EINTR);
    const int write_error = written < 0 ? errno : 0;
    const bool whole = written == static_cast<ssize_t>(text.size());
    const int sync_error = whole && flush_to_disk(fd) != 0 ? errno : 0;

    if (whole && sync_error == 0) {
        ::close(fd);
        if (created) {
            // The new name must survive a power cut as well as the rows.
            const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (dir >= 0) {
                ::fsync(dir);
                ::close(dir);
            }
        }
        return true;
    }

    // Take back whatever went out. A file made just now goes again, so that the next
    // attempt still finds no file and writes the header.
    if (regular) {
        if (created)
            ::unlink(file.c_str());
        else
            (void)::ftruncate(fd, complete);
    }
    ::close(fd);
    if (sync_error != 0)
        report("cannot flush", file, system_error_text(sync_error), kept);
    else if (written >= 0)
        report("cannot write", file,
               "only " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes went out", kept);
    else
        report("cannot write", file, system_error_text(write_error), kept);
    return false;
}

}  // namespace

// An installed copy cannot write beside its shared modules: its sessions go to the user's data folder.
fs::path default_session_dir() {
    if (installed_resource_dir()) return user_data_dir() / "session_logs";
    return fs::path(KELMIRO_COMMON_DIR) / "session_logs";
}

SessionLogger::SessionLogger(std::string game_key_, std::optional<fs::path> folder, Clock clock)
    : game_key(std::move(game_key_)), log_dir(folder.value_or(default_session_dir())), clock_(std::move(clock)) {
    std::error_code ec;
    fs::path absolute = fs::absolute(log_dir, ec);
    if (!ec) log_dir = std::move(absolute);
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

SessionLogger::~SessionLogger() = default;

fs::path SessionLogger::file_path() const { return log_dir / (game_key + "_sessions.csv"); }

void SessionLogger::start(const std::string& language) {
    std::error_code ec;
    fs::create_directories(log_dir, ec);
    if (ec) report("cannot create the folder of", file_path(), ec.message(), "; the game goes on");

    active = true;
    started_at = clock_();
    metrics.clear();
    for (const char* counter : COUNTERS) metrics[counter] = 0;
    metadata.clear();
    metadata["language"] = language;
}

void SessionLogger::increment(const std::string& key, long long amount) {
    if (active) metrics[key] += amount;
}

void SessionLogger::set_metric(const std::string& key, long long value) {
    if (active) metrics[key] = value;
}

void SessionLogger::set_metadata(const std::string& key, const std::string& value) {
    if (active) metadata[key] = value;
}

void SessionLogger::finish(const std::string& status) {
    if (!active) return;
    const TimePoint ended_at = clock_();
    // duration_cast cuts toward zero, also for a clock that was set back.
    const long long duration = std::chrono::duration_cast<std::chrono::seconds>(ended_at - *started_at).count();

    std::string row;
    row.reserve(160);
    append_field(row, game_key);
    row += ',';
    append_field(row, status);
    row += ',';
    row += local_time_text(*started_at);
    row += ',';
    row += local_time_text(ended_at);
    row += ',';
    row += std::to_string(duration);
    row += ',';
    const auto language = metadata.find("language");
    append_field(row, language == metadata.end() ? std::string_view("ko") : std::string_view(language->second));
    for (const char* counter : COUNTERS) {
        const auto value = metrics.find(counter);
        row += ',';
        row += std::to_string(value == metrics.end() ? 0 : value->second);
    }
    row += "\r\n";

    pending_rows_.push_back(std::move(row));
    flush_pending();

    active = false;
    started_at.reset();
    metrics.clear();
    metadata.clear();
}

void SessionLogger::flush_pending() {
    if (pending_rows_.empty()) return;
    if (append_rows(file_path(), pending_rows_)) pending_rows_.clear();
}

}  // namespace kelmiro
