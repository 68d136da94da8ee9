// The players who share one copy of the game: the rules for a name, the reading and
// writing of the list file (players/players.csv) and where each player's files go.
// Pure: no file calls (player_store.hpp makes them), no SDL, no browser.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelmiro::players {

struct Player {
    int id = 0;  // 1, 2, 3, ...: names the player's folder; never derived from the name
    std::string name;
    friend bool operator==(const Player&, const Player&) = default;
};

// A name holds at most this many characters (code points) once tidied.
inline constexpr std::size_t MAX_NAME_LENGTH = 20;

// The header of the list file, without its line end; every line ends with CR LF.
inline constexpr std::string_view LIST_HEADER = "id,name";

// Trimmed of spaces at both ends, every run of spaces inside made one space.
std::string tidy_name(std::string_view typed);

// What makes two names the same name: tidied, Latin letters in lower case.
std::string name_key(std::string_view typed);

// Nothing for a good name; else one Korean sentence for the dialog that says what is
// wrong. The name of the player `except_id` does not count as taken (a rename).
std::optional<std::string> name_problem(std::string_view typed, const std::vector<Player>& list,
                                        int except_id = 0);

// The name a player gets whose own name is lost: "사용자 N", N the id (with "-2", "-3"
// ... behind it in the rare case that a player already has that name).
std::string fallback_name(int id, const std::vector<Player>& list);

struct ListRead {
    std::vector<Player> players;        // list order, then players restored from folders by id
    std::vector<std::string> skipped;   // one short English note per line skipped or mended
};

// Reads a list file as a person or a spreadsheet may have left it: a byte-order mark,
// CR LF, LF or CR line ends and a last line without a line end are accepted; a torn last
// line, a row without an id, an id that is not a number or that an earlier row has are
// skipped; a row whose name breaks the rules or is not UTF-8 keeps its player under
// fallback_name. Every id in `folder_ids` (the numbered folders under players/) that no
// row names comes back under fallback_name, so that no player's rows are lost.
ListRead read_list(std::string_view bytes, const std::vector<int>& folder_ids);

// The list file's bytes: UTF-8, CR LF, the header, one row per player in the given
// order, a name quoted by the CSV rules where it needs it.
std::string write_list(const std::vector<Player>& list);

// The id for a new player: one more than any id in the list or among the folders.
int next_id(const std::vector<Player>& list, const std::vector<int>& folder_ids);

// The folder id that a folder name stands for (the plain decimal form of 1 and up), or nothing.
std::optional<int> folder_id(std::string_view folder_name);

// Where things are, below the folder that holds the guest's session file today.
std::filesystem::path players_dir(const std::filesystem::path& session_dir);
std::filesystem::path list_file(const std::filesystem::path& session_dir);
std::filesystem::path player_dir(const std::filesystem::path& session_dir, int id);
// The player's session file: the same name as the guest's, in the player's folder.
std::filesystem::path player_session_file(const std::filesystem::path& session_dir, int id,
                                          std::string_view game_key);

}  // namespace kelmiro::players
