// The page's calls on the players (see players_web.hpp), a view of players::PlayerSession:
// each call asks the model and answers with one JSON value. Every change of the list is
// copied to IndexedDB at once, as a session row is; the page never writes a file itself.
#include "web/players_web.hpp"

#include <filesystem>
#include <utility>
#include <vector>

#include "choice_engine.hpp"
#include "files/durable_file.hpp"
#include "household/player_session.hpp"
#include "sessions/session_name.hpp"
#include "sessions/shared_session_logger.hpp"
#include "text/uuid_text.hpp"

namespace kelmiro::players_web {

namespace {

namespace fs = std::filesystem;
using players::Player;
using players::PlayerSession;

// Lives as long as the page, as the game does.
PlayerSession* web = nullptr;

int current_id() { return web->current() ? web->current()->id : 0; }

JsonValue changed(const PlayerSession::Change& change) {
    return JsonObject{{"ok", change.ok}, {"problem", change.problem}, {"id", change.id}};
}

}  // namespace

JsonValue state() {
    if (!web) return nullptr;
    // Another tab's change reaches the folder in memory, not the list read before it.
    web->load();
    JsonArray list;
    for (const Player& p : web->by_recent()) list.emplace_back(JsonObject{{"id", p.id}, {"name", p.name}});
    return JsonObject{{"players", std::move(list)}, {"current", current_id()}};
}

JsonValue add(const std::string& name) { return web ? changed(web->add(name)) : nullptr; }

JsonValue rename(int id, const std::string& name) { return web ? changed(web->rename(id, name)) : nullptr; }

JsonValue remove(int id) { return web ? changed(web->remove(id)) : nullptr; }

JsonValue choose(int id) {
    if (!web) return nullptr;
    web->load();
    const PlayerSession::Change change = web->choose(id);
    return JsonObject{{"ok", change.ok}, {"problem", change.problem}, {"id", current_id()}};
}

JsonValue files() {
    if (!web) return nullptr;
    web->load();
    JsonArray list;
    const std::vector<players::SessionFile> sessions = web->files();
    const std::vector<players::SessionFile> answers = web->answers_files();
    // Each one's session file with their answers file after it.
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        for (const players::SessionFile* f : {&sessions[i], &answers[i]})
            list.emplace_back(JsonObject{{"name", f->download_name}, {"path", f->path.string()}});
    }
    return JsonObject{{"zipName", web->zip_name()}, {"files", std::move(list)}};
}

JsonValue centre_files(const std::string& uuid) {
    if (!web) return nullptr;
    web->load();
    const fs::path& dir = web->store().session_dir();
    const fs::path device = dir / session_name::CENTRE_DEVICE_FILE;
    std::error_code ec;
    if (!fs::exists(device, ec) && is_uuid(uuid)) {
        // Whole and flushed, as every kept file is; the file layer, not iostreams, which
        // would make the browser's download a third larger.
        std::string error;
        durable_file::write_whole_file(device, uuid + "\r\n", error);
    }
    JsonArray list;
    auto add = [&](const fs::path& path) {
        if (!fs::is_regular_file(path, ec)) return;
        list.emplace_back(JsonObject{{"name", path.lexically_relative(dir).generic_string()}, {"path", path.string()}});
    };
    add(players::list_file(dir));
    const std::vector<players::SessionFile> sessions = web->files();
    const std::vector<players::SessionFile> answers = web->answers_files();
    for (std::size_t i = 0; i < sessions.size(); ++i) {
        add(sessions[i].path);
        add(answers[i].path);
    }
    add(device);
    return JsonObject{{"zipStem", std::string(session_name::GAME_KEY) + "_centre"}, {"files", std::move(list)}};
}

JsonValue centre_paths() {
    if (!web) return JsonArray{};
    const fs::path& guest = web->store().session_dir();
    return JsonArray{players::players_dir(guest).string(), players::list_file(guest).string(),
                     (guest / session_name::CENTRE_DEVICE_FILE).string()};
}

JsonValue session_file() {
    if (!web) return nullptr;
    return JsonObject{{"path", web->session_file().string()}, {"name", web->download_name()}};
}

JsonValue stored_list_paths() {
    if (!web) return JsonArray{};
    const fs::path& guest = web->store().session_dir();
    return JsonArray{players::players_dir(guest).string(), players::list_file(guest).string()};
}

JsonValue answers_file() {
    if (!web) return nullptr;
    const players::SessionFile file = web->answers_file();
    return JsonObject{{"path", file.path.string()}, {"name", file.download_name}};
}

void start(ChoiceGame& game, std::function<void()> folder_changed) {
    const auto move_rows = [&game, folder_changed = std::move(folder_changed)](const fs::path& folder) {
        if (!game.set_session_dir(folder)) return false;
        if (folder_changed) folder_changed();
        return true;
    };
    web = new PlayerSession(game.guest_session_dir(), game.session_logger->game_key, move_rows);
    web->load();
}

}  // namespace kelmiro::players_web
