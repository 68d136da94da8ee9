// The page's calls on the players (see players_web.hpp), a view of players::PlayerSession:
// each call asks the model and answers with one JSON text, which the page reads before its
// next call. Every change of the list is copied to IndexedDB at once, as a session row is;
// the page never writes a file itself.
#include "web/players_web.hpp"

#include <emscripten.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "choice_engine.hpp"
#include "text/json_text.hpp"
#include "media/web/persistent_folder.hpp"
#include "household/player_session.hpp"
#include "sessions/shared_session_logger.hpp"

namespace kelmiro::players_web {

namespace {

namespace fs = std::filesystem;
using players::Player;
using players::PlayerSession;

struct PlayersWeb {
    PlayerSession session;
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

int current_id() { return web->session.current() ? web->session.current()->id : 0; }

// The file that the page's download saves, and its name, as whoever plays now has them.
void publish_current() {
    kel_publish_session_file(web->session.session_file().c_str(), web->session.download_name().c_str());
}

// A change the model allowed may have renamed or replaced whoever plays.
const char* changed(const PlayerSession::Change& change) {
    if (change.ok) {
        publish_current();
        media::save_persistent_folder();
    }
    return answer(JsonObject{{"ok", change.ok}, {"problem", change.problem}, {"id", change.id}});
}

}  // namespace

// The players, the most recently played first, and who plays now.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_state(int, char* text) {
    take_text(text);
    JsonArray list;
    for (const Player& p : web->session.by_recent()) list.emplace_back(JsonObject{{"id", p.id}, {"name", p.name}});
    return answer(JsonObject{{"players", std::move(list)}, {"current", current_id()}});
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_add(int, char* text) {
    return changed(web->session.add(take_text(text)));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_rename(int id, char* text) {
    return changed(web->session.rename(id, take_text(text)));
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_remove(int id, char* text) {
    take_text(text);
    return changed(web->session.remove(id));
}

// Between sessions only: the engine refuses while one runs. The answer's id is whoever
// plays afterwards.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_choose(int id, char* text) {
    take_text(text);
    const PlayerSession::Change change = web->session.choose(id);
    if (change.ok) publish_current();
    return answer(JsonObject{{"ok", change.ok}, {"problem", change.problem}, {"id", current_id()}});
}

// Every listed player's session file and the guest's, each with the name it is saved under.
extern "C" EMSCRIPTEN_KEEPALIVE const char* kelmiro_players_files(int, char* text) {
    take_text(text);
    JsonArray files;
    for (const players::SessionFile& f : web->session.files())
        files.emplace_back(JsonObject{{"name", f.download_name}, {"path", f.path.string()}});
    return answer(files);
}

void start(ChoiceGame& game, std::function<void()> folder_changed) {
    const auto move_rows = [&game, folder_changed = std::move(folder_changed)](const fs::path& folder) {
        if (!game.set_session_dir(folder)) return false;
        if (folder_changed) folder_changed();
        return true;
    };
    web = new PlayersWeb{PlayerSession(game.guest_session_dir(), game.session_logger->game_key, move_rows), {}};
    web->session.load();
    publish_current();
    kel_publish_players(web->session.zip_name().c_str());
}

}  // namespace kelmiro::players_web
