// The players' list and folders on the disk: players/players.csv and players/<id>/ below
// the folder of the guest's session file. Every change reads the list afresh and writes
// it whole to a new file renamed over the old one, holding the lock of players/.lock
// (taken as the session file takes its own), so that two copies of the game never lose
// a player. A player's folder and session file are never deleted. std::filesystem only,
// so the browser build's persistent folder works the same; no SDL.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "household/player_list.hpp"

namespace kelmiro::players {

// Left in the folder of a player taken off the list, so that the folder does not come
// back as a player of its own; the files beside it stay.
inline constexpr std::string_view REMOVED_MARK = "removed.txt";

// The sentences of a change that the store refuses, besides a name's (name_problem):
// both builds show them as they are.
inline constexpr const char* CANNOT_SAVE = "사용자 목록을 저장하지 못했습니다. 잠시 뒤에 다시 해 주세요.";
inline constexpr const char* NOT_LISTED = "이 사용자는 목록에 없습니다.";

class PlayerStore {
public:
    explicit PlayerStore(std::filesystem::path session_dir);

    // Reads the list and the numbered folders; what was skipped goes to standard error in
    // one line (not again while the list stays as it is). Makes nothing: without a list
    // and folders there are simply no players.
    ListRead load();
    // The players as the last load or change left them, in list order.
    const std::vector<Player>& list() const { return list_; }

    struct Change {
        bool ok = false;
        std::string problem;  // a Korean sentence for the dialog when not ok
        int id = 0;           // the player added, renamed or removed
    };
    // A new player with the next id and an empty folder of their own.
    Change add(std::string_view typed);
    Change rename(int id, std::string_view typed);
    // Off the list; the folder and its files stay, marked with REMOVED_MARK.
    Change remove(int id);

    // The players, the most recently played first (by the time their session file was
    // last written), then those who never played, in list order.
    std::vector<Player> by_recent() const;

    std::filesystem::path dir_of(int id) const { return player_dir(session_dir_, id); }
    const std::filesystem::path& session_dir() const { return session_dir_; }

private:
    // Runs `edit` on the list as it is on the disk now, under the lock, and writes the
    // list when `edit` says so; `list_` follows what is on the disk.
    template <typename Edit>
    Change change(Edit&& edit);
    // The numbered folders under players/ that are not marked as removed.
    std::vector<int> folder_ids(bool with_removed) const;
    ListRead read_now(std::vector<int>& all_folders) const;

    std::filesystem::path session_dir_;
    std::vector<Player> list_;
    std::string reported_;  // what the last load said on standard error
};

}  // namespace kelmiro::players
