// The name of a game's session file, the game key followed by "_sessions.csv", of the
// answers file beside it ("_answers.csv"), and this game's key: said once for the game, the logger, the players' store and both report
// readers, so that a reader of the file finds it without the game. Plain text, no files.
#pragma once

#include <string>
#include <string_view>

namespace kelmiro::session_name {

// This game's key: it names the session file and fills the rows' "game" column.
inline constexpr const char* GAME_KEY = "norvik_39_kelmiro";

// What follows the key in the file's name.
inline constexpr std::string_view SESSIONS = "_sessions";
inline constexpr std::string_view ANSWERS = "_answers";
inline constexpr std::string_view CSV = ".csv";
// The device's UUID for the centre's database, beside the guest's session file: made by
// the first push on a desktop, by the page for a tablet's ZIP.
inline constexpr std::string_view CENTRE_DEVICE_FILE = "kelmiro_centre_device.txt";

// The file's name without its ".csv": "norvik_39_kelmiro_sessions" for this game. The
// browser's downloads of a player's file, or of all of them, go on from it.
inline std::string stem(std::string_view game_key) { return std::string(game_key).append(SESSIONS); }

// The session file of the game `game_key`: "norvik_39_kelmiro_sessions.csv" for this one.
inline std::string file_name(std::string_view game_key) { return stem(game_key).append(CSV); }

// The answers file beside the session file: "norvik_39_kelmiro_answers.csv" for this game.
inline std::string answers_file_name(std::string_view game_key) {
    return std::string(game_key).append(ANSWERS).append(CSV);
}

// Whether `name` ends as file_name() ends a name: the session file of some game.
inline bool is_file_name(std::string_view name) {
    return name.ends_with(CSV) && name.substr(0, name.size() - CSV.size()).ends_with(SESSIONS);
}

}  // namespace kelmiro::session_name
