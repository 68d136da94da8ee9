// The program kelmiro-report, the same on every desktop: its arguments, which session
// files it reads (today's file, one player's, or every player's and the guest's), and the
// page written beside its place and moved over it. What the systems do differently (how
// the arguments arrive, how a page opens in the default browser, the console) is in
// report_main_posix.cpp and report_main_windows.cpp. No SDL, no browser, no system header.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmiro::report_program {

// Exit statuses, as the manual pages give them.
inline constexpr int EXIT_WRITTEN = 0;
inline constexpr int EXIT_FAILED = 1;      // a file could not be read or the page written
inline constexpr int EXIT_USAGE = 2;       // arguments not understood, or no such player
inline constexpr int EXIT_NOT_OPENED = 3;  // written, but no browser took it
inline constexpr int EXIT_NO_SERVER = 4;   // the centre's server could not be reached

// What the program is asked to do: the report of local files, or one of the centre's
// commands (centre.hpp), each given the centre's connection string.
enum class Command { report, init_centre, add_device, keep_password, residents, push, from, keep_centre };

struct Options {
    Command command = Command::report;
    std::string conninfo;            // a libpq connection string, for the centre's commands;
                                     // empty after --push alone: the kept one (centre_setting.hpp)
    std::vector<std::string> words;  // what follows --add-device's and --residents' connection string
    std::optional<std::filesystem::path> folder;  // the session folder instead of the game's own
    std::optional<std::filesystem::path> import_zip;  // a tablet's ZIP to push instead of a folder
    std::optional<std::filesystem::path> session_file;
    std::optional<std::filesystem::path> out;
    std::optional<std::string> player;  // as typed
    bool open = true;
    std::string now;  // YYYY-MM-DDTHH:MM:SS, empty for the computer's clock
};

// The arguments after the program's name, in UTF-8. Nothing when they are not understood.
std::optional<Options> parse_options(const std::vector<std::string>& args);

// Paths to and from UTF-8 whatever the system's own encoding of names (UTF-16 on Windows,
// where a narrow path would go through the ANSI code page and lose Hangul).
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// The file's bytes; an empty text when there is no file (`missing` then says so);
// nothing when it cannot be read.
std::optional<std::string> read_bytes(const std::filesystem::path& path, bool& missing);

// The local time of the computer's clock, as the session file writes times.
std::string local_now();

// One session file the report shows; `name` is empty for the one unnamed report that a
// computer without players has.
struct Source {
    std::string name;
    std::filesystem::path file;
};

// Which files to read: the named file, one player's, or every player's and the guest's
// (today's file, when it exists); with no player at all, today's file alone. A missing or
// unknown player is one Korean sentence in `problem`.
struct Choice {
    std::vector<Source> sources;
    std::string problem;
};
Choice choose_sources(const Options& options, const std::filesystem::path& session_dir);

// The records JSON of one source (session_report.hpp), with the answers of the answers
// file beside its session file when there is one; nothing when the session file cannot be
// read. What it passes over it says on `err`: `alone` when the source is the only one,
// so that a missing file is worth a word.
std::optional<std::string> source_records(const Source& source, std::string_view now, bool alone, std::ostream& err);

// What the system does for the program.
struct Host {
    std::ostream& out;
    std::ostream& err;
    std::function<bool(const std::filesystem::path&)> open_in_browser;  // true when a browser took it
    // One line of standard input without its line end, not echoed where it is a terminal
    // (`prompt` is shown there first); nothing at the end of the input.
    std::function<std::optional<std::string>(const std::string& prompt)> read_password;
};

// The whole program: reads, writes, opens, and says so on host.out and host.err.
int run(const std::vector<std::string>& args, const Host& host);

}  // namespace kelmiro::report_program
