// Who plays: the players' store, the current player (or the guest), and what choosing,
// renaming and removing a player does to whoever plays, with the sentence a refusal
// shows. The desktop's screens and the host page are two views of this one model: they
// show and ask, it decides. The players' texts that both builds show are written here
// once. Portable: std::filesystem through the store, no SDL, no browser, no engine (the
// game hears where the rows go through MoveRows).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "household/player_list.hpp"
#include "household/player_store.hpp"
#include "text/text_table.hpp"

namespace kelmiro::players {

// The players' texts of both builds, under the keys the page knows them by: the
// desktop's screens show them as they are, the page gets them through its texts
// (page_texts.cpp). "{name}" stands for a name.
inline constexpr KeyedText PLAYER_TEXTS[] = {
    {"whoPlays", "누가 하시나요?"},
    {"newPlayer", "새 사용자"},
    {"guest", "손님"},
    {"playerName", "{name} 님"},
    {"changePlayer", "사용자 바꾸기"},
    {"settings", "설정"},
    {"players", "사용자"},
    {"rename", "이름 바꾸기"},
    {"remove", "빼기"},
    {"removeQuestion", "목록에서 뺄까요? 기록 파일은 지워지지 않습니다."},
    {"nameHelp", "한글, 영문, 숫자로 20자까지 쓸 수 있습니다."},
    {"cancel", "취소"},
};

consteval const char* player_text(std::string_view key) { return text_under(PLAYER_TEXTS, key); }

// `pattern` with its "{name}" replaced by `name`.
std::string with_name(std::string_view pattern, std::string_view name);

// One session file of the household's, under the name its download is saved with.
struct SessionFile {
    std::string download_name;
    std::filesystem::path path;
    friend bool operator==(const SessionFile&, const SessionFile&) = default;
};

class PlayerSession {
public:
    // Sends the game's rows to the session file in `folder` from now on; false when the
    // game cannot switch now (while a session runs), and then nothing changed.
    using MoveRows = std::function<bool(const std::filesystem::path& folder)>;
    using Change = PlayerStore::Change;

    // `guest_dir`: the folder of the guest's session file; the players' list and folders
    // are below it. The guest plays until someone is chosen; `move_rows` is not called
    // for that start.
    PlayerSession(std::filesystem::path guest_dir, std::string game_key, MoveRows move_rows);

    // Reads the list afresh (another copy of the game may have changed it).
    ListRead load() { return store_.load(); }
    const PlayerStore& store() const { return store_; }
    const std::vector<Player>& list() const { return store_.list(); }
    // The players, the most recently played first.
    std::vector<Player> by_recent() const { return store_.by_recent(); }

    // Who plays: a player, or nothing for the guest.
    const std::optional<Player>& current() const { return current_; }
    // Who plays, as the start screen's corner says it: "{name} 님", or "손님".
    std::string current_label() const;

    // A new player, who does not play yet.
    Change add(std::string_view typed);
    // The player `id`, or the guest for 0. Refused, with the store's sentence, for an id
    // not on the list; refused without a sentence while the game keeps its rows where
    // they are (the chooser only opens between sessions).
    Change choose(int id);
    // A renamed current player plays on under the new name.
    Change rename(int id, std::string_view typed);
    // Off the list, their files kept; when it was whoever plays, the guest plays from now
    // on (unless the game cannot move its rows now: then their rows still go to their
    // folder, which stays, and they stay current until someone is chosen).
    Change remove(int id);

    // The folder that the rows of whoever plays go to (ChoiceGame::set_session_dir's).
    std::filesystem::path session_dir() const;
    // The session file of whoever plays, and the name its download is saved with: the
    // guest's keeps the file's own name, a player's ends with the player's name.
    std::filesystem::path session_file() const { return file_of(current_).path; }
    std::string download_name() const { return file_of(current_).download_name; }
    // Every listed player's session file in list order, then the guest's.
    std::vector<SessionFile> files() const;
    // The answers file beside a session file, saved as the session file's download name
    // says with "_answers" for "_sessions": of whoever plays, and of each of files().
    SessionFile answers_file() const { return answers_of(current_); }
    std::vector<SessionFile> answers_files() const;
    // The download of all of them in one ZIP.
    std::string zip_name() const;

private:
    SessionFile file_of(const std::optional<Player>& player) const;
    SessionFile answers_of(const std::optional<Player>& player) const;
    const Player* find(int id) const;

    PlayerStore store_;
    std::string game_key_;
    MoveRows move_rows_;
    std::optional<Player> current_;
};

}  // namespace kelmiro::players
