// Times SessionLogger::finish on session files of 0, 10 and 200 MB; see session_append.hpp.
#include "session_append.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game.hpp"
#include "sessions/session_rows.hpp"
#include "sessions/shared_session_logger.hpp"
#include "temp_dir.hpp"

namespace kelmiro::bench {
namespace {

constexpr const char* KEY = Game::SESSION_NAME;
constexpr int SIZES_MB[] = {0, 10, 200};

// A file of `megabytes` of rows as the logger writes them, the header first.
void fill(const std::filesystem::path& file, int megabytes) {
    // Opening the stream creates the file even for size 0, which stays empty, without a header.
    std::ofstream out(file, std::ios::binary);
    if (megabytes == 0) return;
    session_rows::Row row;
    row.game = KEY;
    row.status = "completed";
    row.started_at = "2025-03-01T14:05:09";
    row.ended_at = "2025-03-01T14:31:47";
    // Agrees with the two times above: 14:05:09 to 14:31:47 is 26 min 38 s, or 1598 s.
    row.duration_seconds = 1598;
    row.language = "ko";
    const std::pair<std::string_view, long long> counted[] = {
        {"correct_actions", 87}, {"wrong_actions", 13}, {"score", 87}};
    for (const auto& [name, value] : counted) row.counters[session_rows::counter_index(name)] = value;
    // Rows are added until the block reaches 1 << 20 = 1048576 bytes, so it may overshoot by less
    // than one row, and a 10 MB file is ten such blocks after the header.
    std::string block;
    while (block.size() < (1u << 20)) block += session_rows::format_row(row);
    out << session_rows::HEADER << session_rows::LINE_END;
    for (int i = 0; i < megabytes; ++i) out << block;
}

}  // namespace

int time_session_appends(int appends) {
    TempDir scratch;
    std::vector<std::unique_ptr<SessionLogger>> loggers;
    for (const int megabytes : SIZES_MB) {
        const auto folder = scratch.path() / std::to_string(megabytes);
        std::filesystem::create_directories(folder);
        loggers.push_back(std::make_unique<SessionLogger>(KEY, folder));
        // The logger comes first because it decides the path that is filled.
        fill(loggers.back()->file_path(), megabytes);
    }
    // The first append's flush would otherwise write out the whole fill.
    ::sync();
    // times, loggers and SIZES_MB share one index, so the loggers must stay in the order of the
    // sizes.
    std::vector<std::vector<double>> times(loggers.size());
    // Round robin, so that the sizes share the disk's moods alike.
    for (int i = 0; i < appends; ++i) {
        for (std::size_t s = 0; s < loggers.size(); ++s) {
            // start stays outside the measured span; only finish is timed.
            loggers[s]->start();
            const auto begin = std::chrono::steady_clock::now();
            loggers[s]->finish("stopped");
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - begin;
            times[s].push_back(took.count());
        }
    }
    std::string json = "{";
    for (std::size_t s = 0; s < loggers.size(); ++s) {
        // A row still pending means the timings do not stand for completed appends, so the run
        // returns 1 and prints no JSON.
        if (loggers[s]->pending_rows() != 0) return 1;
        // The sizes become the keys: two appends give "0": [a, b], "10": [c, d] and so on, and
        // zero appends give empty lists.
        json += (s ? ", \"" : "\"") + std::to_string(SIZES_MB[s]) + "\": [";
        for (std::size_t i = 0; i < times[s].size(); ++i) json += (i ? ", " : "") + std::to_string(times[s][i]);
        json += "]";
    }
    std::printf("%s}\n", json.c_str());
    return 0;
}

}  // namespace kelmiro::bench
