// Who plays; see player_session.hpp. Every change of the list is the store's, and what
// it means for whoever plays is decided here, after the store said yes.
#include "household/player_session.hpp"

#include <algorithm>
#include <utility>

#include "sessions/session_name.hpp"

namespace kelmiro::players {

// Replaces the first "{name}" only, and the inserted name is not searched again, so a name that
// itself holds "{name}" stays as typed. A pattern without the mark comes back unchanged.
std::string with_name(std::string_view pattern, std::string_view name) {
    constexpr std::string_view MARK = "{name}";
    std::string out(pattern);
    if (const std::size_t at = out.find(MARK); at != std::string::npos) out.replace(at, MARK.size(), name);
    return out;
}

PlayerSession::PlayerSession(std::filesystem::path guest_dir, std::string game_key, MoveRows move_rows)
    : store_(std::move(guest_dir)), game_key_(std::move(game_key)), move_rows_(std::move(move_rows)) {}

// The pointer leads into the store's own list, which a load or a change replaces, so callers copy
// what they need before they call the store again.
const Player* PlayerSession::find(int id) const {
    const auto& list = store_.list();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Player& p) { return p.id == id; });
    return found == list.end() ? nullptr : &*found;
}

std::string PlayerSession::current_label() const {
    return current_ ? with_name(player_text("playerName"), current_->name) : std::string(player_text("guest"));
}

PlayerSession::Change PlayerSession::add(std::string_view typed) { return store_.add(typed); }

PlayerSession::Change PlayerSession::choose(int id) {
    std::optional<Player> player;
    if (id != 0) {
        const Player* listed = find(id);
        if (listed == nullptr) return {false, NOT_LISTED, id};
        // A copy, so that current_ does not depend on the store's list, which may be read again
        // while this player plays.
        player = *listed;
    }
    // The game is asked before current_ changes: after a refusal, current_ and the folder the rows
    // go to still agree.
    if (!move_rows_(player ? store_.dir_of(player->id) : store_.session_dir())) return {false, "", id};
    current_ = std::move(player);
    return {true, "", id};
}

PlayerSession::Change PlayerSession::rename(int id, std::string_view typed) {
    const Change change = store_.rename(id, typed);
    // The new name is taken from the store's list and not from `typed`, because the store tidies
    // it: "  A   B " is listed as "A B".
    if (change.ok && current_ && current_->id == id)
        if (const Player* renamed = find(id)) current_->name = renamed->name;
    return change;
}

PlayerSession::Change PlayerSession::remove(int id) {
    const Change change = store_.remove(id);
    // The rows of whoever plays on go to the guest's file from now on.
    if (change.ok && current_ && current_->id == id && move_rows_(store_.session_dir())) current_.reset();
    // The store's answer is returned even when the rows could not move, since the player is off
    // the list either way.
    return change;
}

std::filesystem::path PlayerSession::session_dir() const {
    return current_ ? store_.dir_of(current_->id) : store_.session_dir();
}

// The path is built from the id and only the download name from the player's name, so a rename
// changes what a download is called and moves no file.
SessionFile PlayerSession::file_of(const std::optional<Player>& player) const {
    if (!player) return {session_name::file_name(game_key_), store_.session_dir() / session_name::file_name(game_key_)};
    return {session_name::stem(game_key_) + "_" + player->name + std::string(session_name::CSV),
            player_session_file(store_.session_dir(), player->id, game_key_)};
}

std::vector<SessionFile> PlayerSession::files() const {
    std::vector<SessionFile> out;
    for (const Player& p : store_.list()) out.push_back(file_of(p));
    out.push_back(file_of(std::nullopt));
    return out;
}

SessionFile PlayerSession::answers_of(const std::optional<Player>& player) const {
    const std::string tail = player ? "_" + player->name + std::string(session_name::CSV) : std::string(session_name::CSV);
    return {game_key_ + std::string(session_name::ANSWERS) + tail,
            file_of(player).path.parent_path() / session_name::answers_file_name(game_key_)};
}

// The same order as files(), so entries at the same index belong to the same player, with the
// guest last in both.
std::vector<SessionFile> PlayerSession::answers_files() const {
    std::vector<SessionFile> out;
    for (const Player& p : store_.list()) out.push_back(answers_of(p));
    out.push_back(answers_of(std::nullopt));
    return out;
}

std::string PlayerSession::zip_name() const { return session_name::stem(game_key_) + "_all_players.zip"; }

}  // namespace kelmiro::players
