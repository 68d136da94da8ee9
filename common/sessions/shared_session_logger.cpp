// Session counters and their CSV file, and the answers file beside it. A row reaches
// its file whole or not at all and is on disk before finish (or flush_pending) returns;
// an answer's row waits in memory until then, as does a row that could not be written.
// Failures go to standard error and never reach the caller. Files only through
// durable_file.hpp, so that every platform shares these rules; no SDL.
#include "sessions/shared_session_logger.hpp"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <ctime>
#include <string_view>
#include <system_error>

#include "system/install_layout.hpp"
#include "system/local_time.hpp"
#include "files/durable_file.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_rows.hpp"

#ifndef KELMIRO_COMMON_DIR
#error "KELMIRO_COMMON_DIR must name the family's shared directory"
#endif

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using durable_file::AppendFile;

// One line per failure; the game goes on.
void report(const std::string& what, const fs::path& file, const std::string& error, const std::string& note = "") {
    std::fprintf(stderr, "session log: %s %s: %s%s\n", what.c_str(), file.string().c_str(), error.c_str(),
                 note.c_str());
}

const char* const NO_FOLDER = "no folder for";
const char* const NO_HOME = "neither XDG_DATA_HOME, HOME nor the password database names a home folder";

std::string kept_note(std::size_t rows) {
    return "; " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + " kept to write later";
}

// Local wall-clock time to the second, the fraction dropped (also before 1970).
std::string local_time_text(SessionLogger::TimePoint t) {
    const std::tm local = local_calendar(
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(t)));
    char text[80];  // room for any int the fields could hold
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// What the logger knows of the rows of one of its files: its header, its longest row,
// and the pieces of its own rows that a crash can leave at the end.
struct Shape {
    std::string_view header;
    std::size_t longest_row;
    std::function<bool(std::string_view)> own_prefix;
};

Shape sessions_shape(std::string_view game_key) {
    return {session_rows::HEADER, session_rows::longest_row(game_key),
            [game_key](std::string_view piece) { return session_rows::is_own_prefix(piece, game_key); }};
}

Shape answers_shape() { return {answer_rows::HEADER, answer_rows::longest_row(), answer_rows::is_own_prefix}; }

// What goes before the rows after the end of the file has been looked at: a line end
// where the last line is not ours and has none, the header where the file is empty.
struct Lead {
    bool line_end = false;
    bool header = false;
};

// Looks at the last bytes of a plain file and cuts them back only when they are a piece
// of a row or header that this logger writes in one go and a crash cut short; anything
// else stays byte for byte. `end` becomes the length that the rows are appended after.
// False (with a line on standard error) only when a cut was due and failed.
bool repair_tail(AppendFile& file, const fs::path& path, const Shape& shape, std::uint64_t& end, Lead& lead,
                 const std::string& kept) {
    if (end == 0) return true;
    const std::size_t bound = shape.longest_row + 1;
    // A tail that cannot be read (a write-only file) is appended to as it stands.
    const std::optional<std::string> tail = file.read_tail(end, bound);
    if (!tail || tail->empty() || is_line_end(tail->back())) return true;

    const std::size_t last_end = tail->find_last_of("\r\n");
    const bool starts_file = last_end == std::string::npos && tail->size() == end;
    const std::string_view piece = last_end == std::string::npos ? std::string_view(*tail)
                                                                 : std::string_view(*tail).substr(last_end + 1);
    const bool whole_line = last_end != std::string::npos || starts_file;
    const bool header_piece = shape.header.substr(0, piece.size()) == piece;
    // The header is written only at the start of the file. A piece that reads as a whole
    // row is cut all the same: a write cut inside its last number looks so.
    const bool torn = whole_line && shape.own_prefix(piece) && (starts_file || !header_piece);
    if (!torn) {
        lead.line_end = true;
        const std::string found = whole_line ? "a last line of " + std::to_string(piece.size()) +
                                                   " bytes that is not this game's"
                                             : "a last line longer than any row of this game's";
        report("no line end at the end of", path, found, "; it stays, and the new row starts on a line of its own");
        return true;
    }
    std::string error;
    if (!file.truncate(end - piece.size(), error)) {
        report("cannot cut the torn last row of", path, error, kept);
        return false;
    }
    end -= piece.size();
    report("cut a torn row from the end of", path, std::to_string(piece.size()) + " bytes that a crash left");
    return true;
}

// Appends the rows, with the header on an empty file, in one write while holding the
// file's lock. On any failure the file is left as it was found (a torn tail of our own
// excepted) and one line goes to standard error.
bool append_rows(const fs::path& path, const Shape& shape, const std::vector<std::string>& rows) {
    const std::string kept = kept_note(rows.size());
    durable_file::Origin origin;
    durable_file::OpenError open_error;
    std::optional<AppendFile> file = AppendFile::open(path, origin, open_error);
    if (!file && open_error.folder_missing) {
        // The folder vanished or could not be made at start; it may be possible now.
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) {
            report("cannot create the folder of", path, ec.message(), kept);
            return false;
        }
        file = AppendFile::open(path, origin, open_error);
    }
    if (!file) {
        report("cannot open", path, open_error.message, kept);
        return false;
    }
    std::string error;
    // Without the lock a second copy of the game could interleave; the row still goes out.
    if (!file->lock(error)) report("cannot lock", path, error, "; appending without the lock");

    const std::optional<std::uint64_t> size = file->size(error);
    if (!size) {
        report("cannot inspect", path, error, kept);
        return false;
    }
    std::uint64_t end = *size;
    const bool regular = file->regular();
    Lead lead;
    if (regular) {
        if (!repair_tail(*file, path, shape, end, lead, kept)) return false;
        // Also a file that a crash left empty right after making it.
        lead.header = end == 0;
    }

    std::string text;
    if (lead.line_end) text += session_rows::LINE_END;
    if (lead.header) {
        text += shape.header;
        text += session_rows::LINE_END;
    }
    for (const std::string& row : rows) text += row;

    const long long written = file->append(text, error);
    const bool whole = written == static_cast<long long>(text.size());
    std::string sync_error;
    const bool synced = whole && file->flush_to_disk(sync_error);
    if (synced) {
        if (origin == durable_file::Origin::created) durable_file::sync_folder(path.parent_path());
        return true;
    }

    // Take back whatever went out, but only while the file holds nothing after it but ours.
    if (regular && written > 0) {
        std::string ignored;
        const auto now = file->size(ignored);
        if (now && *now == end + static_cast<std::uint64_t>(written)) file->truncate(end, ignored);
    }
    if (whole)
        report("cannot flush", path, sync_error, kept);
    else if (written >= 0)
        report("cannot write", path,
               "only " + std::to_string(written) + " of " + std::to_string(text.size()) + " bytes went out", kept);
    else
        report("cannot write", path, error, kept);
    return false;
}

}  // namespace

// An installed copy cannot write beside its shared modules: its sessions go to the
// user's data folder, or nowhere when there is no home to hold one.
fs::path default_session_dir() {
    if (!installed_resource_dir()) return fs::path(KELMIRO_COMMON_DIR) / "session_logs";
    const fs::path data = user_data_dir();
    return data.empty() ? fs::path() : data / "session_logs";
}

SessionLogger::SessionLogger(std::string game_key_, std::optional<fs::path> folder, Clock clock)
    : game_key(std::move(game_key_)), log_dir(folder.value_or(default_session_dir())), clock_(std::move(clock)) {
    set_folder(log_dir);
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

void SessionLogger::set_folder(const fs::path& folder) {
    std::error_code ec;
    // No folder stays none: rows must not land in whatever the working directory is.
    fs::path absolute = folder.empty() ? fs::path() : fs::absolute(folder, ec);
    log_dir = ec ? folder : std::move(absolute);
}

SessionLogger::~SessionLogger() = default;

fs::path SessionLogger::file_path() const { return log_dir / session_name::file_name(game_key); }

fs::path SessionLogger::answers_file_path() const { return log_dir / session_name::answers_file_name(game_key); }

void SessionLogger::start(const std::string& language) {
    if (log_dir.empty()) {
        report(NO_FOLDER, file_path(), NO_HOME, "; the game goes on");
    } else {
        std::error_code ec;
        fs::create_directories(log_dir, ec);
        if (ec) report("cannot create the folder of", file_path(), ec.message(), "; the game goes on");
    }

    active = true;
    started_at = clock_();
    metrics.clear();
    for (const std::string_view counter : session_rows::COUNTERS) metrics[std::string(counter)] = 0;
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
    session_rows::Row row;
    row.game = game_key;
    row.status = status;
    row.started_at = local_time_text(*started_at);
    row.ended_at = local_time_text(ended_at);
    // duration_cast cuts toward zero, also for a clock that was set back.
    row.duration_seconds = std::chrono::duration_cast<std::chrono::seconds>(ended_at - *started_at).count();
    const auto language = metadata.find("language");
    row.language = language == metadata.end() ? "ko" : language->second;
    for (std::size_t i = 0; i < session_rows::COUNTERS.size(); ++i) {
        const auto value = metrics.find(std::string(session_rows::COUNTERS[i]));
        row.counters[i] = value == metrics.end() ? 0 : value->second;
    }

    pending_rows_.push_back({log_dir, File::sessions, session_rows::format_row(row)});
    flush_pending();

    active = false;
    started_at.reset();
    metrics.clear();
    metadata.clear();
}

void SessionLogger::record_answer(answer_rows::Row row) {
    if (!active) return;
    row.session_started_at = local_time_text(*started_at);
    // Not written here: the disk can take a quarter of a second, and the caller is still
    // handling the answer whose feedback is yet to be shown.
    pending_rows_.push_back({log_dir, File::answers, answer_rows::format_row(row)});
}

void SessionLogger::flush_pending() {
    // One append per file, in the order the rows were made; a file that fails keeps its
    // rows without holding back another's.
    using Target = std::pair<fs::path, File>;
    std::vector<Target> targets, failed;
    for (const PendingRow& row : pending_rows_) {
        const Target target{row.folder, row.file};
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    }
    for (const auto& [folder, kind] : targets) {
        std::vector<std::string> rows;
        for (const PendingRow& row : pending_rows_)
            if (row.folder == folder && row.file == kind) rows.push_back(row.bytes);
        const bool answers = kind == File::answers;
        const fs::path file =
            folder / (answers ? session_name::answers_file_name(game_key) : session_name::file_name(game_key));
        if (folder.empty()) {
            report(NO_FOLDER, file, NO_HOME, kept_note(rows.size()));
            failed.push_back({folder, kind});
        } else if (!append_rows(file, answers ? answers_shape() : sessions_shape(game_key), rows)) {
            failed.push_back({folder, kind});
        }
    }
    std::erase_if(pending_rows_, [&](const PendingRow& row) {
        return std::find(failed.begin(), failed.end(), Target{row.folder, row.file}) == failed.end();
    });
}

}  // namespace kelmiro
