// The page's calls on the players (see players_web.hpp). Each call answers with one JSON
// text, which the page reads before its next call. Every change of the list is copied to
// IndexedDB at once, as a session row is; the page never writes a file itself.
#include "web/players_web.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "choice_engine.hpp"
#include "json_text.hpp"
#include "media/web/persistent_folder.hpp"
#include "player_store.hpp"
#include "session_name.hpp"
#include "shared_session_logger.hpp"

namespace kelmiro::players_web {

namespace {

namespace fs = std::filesystem;
using players::Player;
using players::PlayerStore;

struct PlayersWeb {
    ChoiceGame& game;
    PlayerStore store;
    std::function<void()> folder_changed;
    int current = 0;    // the player whose file takes the rows; 0 is the guest
    std::string reply;  // the last answer, alive until the next call
};

// Lives as long as the page, as the game does.
PlayersWeb* web = nullptr;

// clang-format off
EM_JS(void, kel_publish_session_file, (const char* path_ptr, const char* name_ptr), {
    var path = UTF8ToString(path_ptr);
    // The page's download reads the file as it is, byte for byte; null while there is none.
    Module.kelmiroSessionFile = path;
    Module.kelmiroSessionDownloadName = UTF8ToString(name_ptr);
    Module.kelmiroReadSessionFile = function() {
        try { return FS.readFile(path); } catch (e) { return null; }
    };
});

EM_JS(void, kel_publish_players, (const char* zip_name_ptr), {
    // A text goes in as a copy that the C++ side frees; the answer is JSON text.
    var call = function(name, id, text) {
        var ptr = text === undefined ? 0 : allocateUTF8(String(text));
        return JSON.parse(UTF8ToString(Module['_kelmiro_players_' + name](id, ptr)));
    };
    Module.kelmiroPlayers = {
        state: function() { return call('state', 0); },
        add: function(name) { return call('add', 0, name); },
        rename: function(id, name) { return call('rename', id, name); },
        remove: function(id) { return call('remove', id); },
        choose: function(id) { return call('choose', id); },
        files: function() { return call('files', 0); },
        read: function(path) { try { return FS.readFile(path); } catch (e) { return null; } },
        zipName: UTF8ToString(zip_name_ptr)
    };
});
// clang-format on

// A text that the page handed over with allocateUTF8: taken over and freed here.
std::string take_text(char* text) {
    const std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text != nullptr ? std::string(text) : std::string();
}

const char* answer(const JsonValue& value) {
    web->reply = to_json_text(value);
    return web->reply.c_str();
}

const char* answer(const PlayerStore::Change& change) {
    return answer(JsonObject{{"ok", change.ok}, {"problem", change.problem}, {"id", change.id}});
}

const Player* find_player(int id) {
    const auto& list = web->store.list();
    const auto found = std::find_if(list.begin(), list.end(), [&](const Player& p) { return p.id == id; });
    return found == list.end() ? nullptr : &*found;
}

const std::string& game_key() { return web->game.session_logger->game_key; }

// The guest's file keeps today's name; a player's ends with the player's name.
std::string download_name(const Player* player) {
    if (player == nullptr) return session_name::file_name(game_key());
    return session_name::stem(game_key()) + "_" + player->name + std::string(session_name::CSV);
}

fs::path session_file_of(const Player* player) {
    if (player == nullptr) return web->game.guest_session_dir() / session_name::file_name(game_key());
    return players::player_session_file(web->store.session_dir(), player->id, game_key());
}

void publish_current() {
    const Player* player = find_player(web->current);
    kel_publish_session_file(session_file_of(player).c_str(), download_name(player).c_str());
}

// Between sessions only: the engine refuses while one runs.
bool choose(int id) {
    const Player* player = id == 0 ? nullptr : find_player(id);
    if (id != 0 && player == nullptr) return false;
    const fs::path folder = player != nullptr ? web->store.dir_of(id) : web->game.guest_session_dir();
    if (!web->game.set_session_dir(folder)) return false;
    web->current = id;
    publish_current();
    if (web->folder_changed) web->folder_changed();
    return true;
}

const char* changed(const PlayerStore::Change& change) {
    if (change.ok) media::save_persistent_folder();
    return answer(change);
}

}  // namespace

// The players, the most recently played first, and who plays now.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_state(int, char* text) {
    take_text(text);
    JsonArray list;
    for (const Player& p : web->store.by_recent()) list.emplace_back(JsonObject{{"id", p.id}, {"name", p.name}});
    return answer(JsonObject{{"players", std::move(list)}, {"current", web->current}});
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_add(int, char* text) {
    return changed(web->store.add(take_text(text)));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_rename(int id, char* text) {
    const PlayerStore::Change change = web->store.rename(id, take_text(text));
    if (change.ok && id == web->current) publish_current();
    return changed(change);
}

// The player's folder and file stay; rows of a player taken off the list go to the guest.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_remove(int id, char* text) {
    take_text(text);
    const PlayerStore::Change change = web->store.remove(id);
    if (change.ok && id == web->current) choose(0);
    return changed(change);
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_choose(int id, char* text) {
    take_text(text);
    const bool ok = choose(id);
    return answer(JsonObject{{"ok", ok}, {"problem", ""}, {"id", web->current}});
}

// Every listed player's session file and the guest's, each with the name it is saved under.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_files(int, char* text) {
    take_text(text);
    JsonArray files;
    const auto add = [&](const Player* player) {
        files.emplace_back(JsonObject{{"name", download_name(player)}, {"path", session_file_of(player).string()}});
    };
    for (const Player& p : web->store.list()) add(&p);
    add(nullptr);
    return answer(files);
}

void start(ChoiceGame& game, std::function<void()> folder_changed) {
    web = new PlayersWeb{game, PlayerStore(game.guest_session_dir()), std::move(folder_changed), 0, {}};
    web->store.load();
    publish_current();
    kel_publish_players((session_name::stem(game_key()) + "_all_players.zip").c_str());
}

}  // namespace kelmiro::players_web
