// Counters of one play session, appended as one CSV row per session to the game's
// file in the family's session_logs folder. Shared by the games of the family; it
// knows nothing of questions or screens.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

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

    // Writes rows that an earlier finish could not write; the game's clean-up calls it.
    void flush_pending();
    // Rows that no attempt has written yet; the program's exit status tells of them.
    std::size_t pending_rows() const { return pending_rows_.size(); }

    // Sends the rows of the sessions that start from now on to another folder (between
    // sessions only). Rows still waiting to be written keep the folder they were made for.
    void set_folder(const std::filesystem::path& folder);

    std::filesystem::path file_path() const;

    std::string game_key;
    std::filesystem::path log_dir;
    bool active = false;
    std::optional<TimePoint> started_at;
    // Insertion order matters for nothing that reaches the file; the row has fixed columns.
    std::map<std::string, long long> metrics;
    std::map<std::string, std::string> metadata;

private:
    struct PendingRow {
        std::filesystem::path folder;
        std::string bytes;
    };
    Clock clock_;
    std::vector<PendingRow> pending_rows_;
};

// The family's shared folder for session files (session_logs beside the shared modules);
// for an installed copy, session_logs in the user's data folder.
std::filesystem::path default_session_dir();

}  // namespace kelmiro
