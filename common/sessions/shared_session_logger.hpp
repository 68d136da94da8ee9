// Counters of one play session, appended as one CSV row per session to the game's
// file in the family's session_logs folder, and the answers of the session, one row
// each in the answers file beside it. Shared by the games of the family; it knows
// nothing of questions or screens.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sessions/answer_rows.hpp"

namespace kelmiro {

class SessionLogger {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using Clock = std::function<TimePoint()>;

    // folder: where the session files go; the family's shared session_logs folder by default.
    // clock: the wall clock; tests pass their own.
    explicit SessionLogger(std::string game_key, std::optional<std::filesystem::path> folder = std::nullopt,
                           Clock clock = {});
    ~SessionLogger();

    void start(const std::string& language = "ko");
    void increment(const std::string& key, long long amount = 1);
    void set_metric(const std::string& key, long long value);
    void set_metadata(const std::string& key, const std::string& value);
    void finish(const std::string& status);

    // One answer of the open session for the answers file beside the session file, its
    // bytes made now with session_started_at set to the session's started_at; nothing
    // outside a session. The row waits in memory for the next flush_pending or finish,
    // and on to the one after if it cannot be written then.
    void record_answer(answer_rows::Row row);

    // Writes every row that waits (answers recorded since, and rows that an earlier write
    // could not write), in the order they were made; on disk before it returns. The game
    // calls it once an answer's feedback is on the screen, and in its clean-up.
    void flush_pending();
    // Rows that no attempt has written yet, of both files and of each; the program's exit
    // status and its last line tell of them.
    std::size_t pending_rows() const { return pending_rows_.size(); }
    std::size_t pending_session_rows() const { return pending_of(File::sessions); }
    std::size_t pending_answer_rows() const { return pending_of(File::answers); }

    // Sends the rows of the sessions that start from now on to another folder (between
    // sessions only). Rows still waiting to be written keep the folder they were made for.
    void set_folder(const std::filesystem::path& folder);

    std::filesystem::path file_path() const;
    std::filesystem::path answers_file_path() const;

    std::string game_key;
    std::filesystem::path log_dir;
    bool active = false;
    std::optional<TimePoint> started_at;
    // Insertion order matters for nothing that reaches the file; the row has fixed columns.
    std::map<std::string, long long> metrics;
    std::map<std::string, std::string> metadata;

private:
    enum class File { sessions, answers };
    struct PendingRow {
        std::filesystem::path folder;
        File file;
        std::string bytes;
    };
    std::size_t pending_of(File file) const {
        std::size_t n = 0;
        for (const PendingRow& row : pending_rows_) n += row.file == file ? 1 : 0;
        return n;
    }
    Clock clock_;
    std::vector<PendingRow> pending_rows_;
};

// The family's shared folder for session files (session_logs beside the shared modules);
// for an installed copy, session_logs in the user's data folder.
std::filesystem::path default_session_dir();

}  // namespace kelmiro
