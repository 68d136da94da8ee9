// The players' list and folders on the disk; see player_store.hpp. Files through
// std::filesystem and durable_file.hpp (the lock, the write on the disk, the rename),
// failures in one line on standard error and a Korean sentence for the dialog.
#include "household/player_store.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <system_error>

#include "files/durable_file.hpp"
#include "sessions/session_name.hpp"

namespace kelmiro::players {
namespace {

namespace fs = std::filesystem;

void report(const std::string& what, const fs::path& file, const std::string& error) {
    std::fprintf(stderr, "players: %s %s: %s\n", what.c_str(), file.string().c_str(), error.c_str());
}

// The whole file, or nothing when it is missing; `error` is set when it is there but unreadable.
std::optional<std::string> read_file(const fs::path& file, std::string& error) {
    return durable_file::read_whole_file(file, error);
}

bool write_whole(const fs::path& file, const std::string& bytes, std::string& error) {
    return durable_file::write_whole_file(file, bytes, error);
}

}  // namespace

PlayerStore::PlayerStore(fs::path session_dir) : session_dir_(std::move(session_dir)) {}

std::vector<int> PlayerStore::folder_ids(bool with_removed) const {
    std::vector<int> ids;
    std::error_code ec;
    for (fs::directory_iterator it(players_dir(session_dir_), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (!it->is_directory(kind)) continue;
        const std::optional<int> id = folder_id(it->path().filename().string());
        if (!id) continue;
        if (!with_removed && fs::exists(it->path() / REMOVED_MARK, kind)) continue;
        ids.push_back(*id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

ListRead PlayerStore::read_now(std::vector<int>& all_folders) const {
    all_folders = folder_ids(true);
    std::string error;
    const std::optional<std::string> bytes = read_file(list_file(session_dir_), error);
    ListRead read = read_list(bytes.value_or(std::string()), folder_ids(false));
    if (!error.empty()) read.skipped.insert(read.skipped.begin(), "the list " + error);
    return read;
}

ListRead PlayerStore::load() {
    std::vector<int> all;
    ListRead read = read_now(all);
    list_ = read.players;
    std::string line;
    for (const std::string& note : read.skipped) line += (line.empty() ? "" : "; ") + note;
    // Said once: the chooser reads the list again each time it opens.
    if (!line.empty() && line != reported_) report("skipped in", list_file(session_dir_), line);
    reported_ = line;
    return read;
}

template <typename Edit>
PlayerStore::Change PlayerStore::change(Edit&& edit) {
    const fs::path folder = players_dir(session_dir_);
    const fs::path file = list_file(session_dir_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        report("cannot create", folder, ec.message());
        return {false, CANNOT_SAVE, 0};
    }
    durable_file::Origin origin;
    durable_file::OpenError open_error;
    std::optional<durable_file::AppendFile> lock = durable_file::AppendFile::open(folder / ".lock", origin, open_error);
    std::string error;
    if (!lock) {
        report("cannot open", folder / ".lock", open_error.message);
        return {false, CANNOT_SAVE, 0};
    }
    if (!lock->lock(error)) {
        report("cannot lock", folder / ".lock", error);
        return {false, CANNOT_SAVE, 0};
    }

    // Another copy of the game may have changed the list since this one read it.
    std::vector<int> all;
    ListRead now = read_now(all);
    std::string old_error;
    const std::optional<std::string> old_bytes = read_file(file, old_error);
    if (!old_error.empty()) {
        // Writing over a list that cannot be read would lose its names.
        report("cannot read", file, old_error);
        return {false, CANNOT_SAVE, 0};
    }
    Change result = edit(now.players, all);
    if (!result.ok) {
        list_ = now.players;
        return result;
    }
    // A list that had to be mended is kept as it was, for whoever wants to see what was lost.
    if (old_bytes && !now.skipped.empty()) {
        std::string ignored;
        write_whole(fs::path(file).concat(".old"), *old_bytes, ignored);
    }
    if (!write_whole(file, write_list(now.players), error)) {
        report("cannot write", file, error);
        return {false, CANNOT_SAVE, 0};
    }
    list_ = std::move(now.players);
    return result;
}

PlayerStore::Change PlayerStore::add(std::string_view typed) {
    // A refused name touches no file, not even the lock; the list on the disk is asked again below.
    if (const auto problem = name_problem(typed, list_)) return {false, *problem, 0};
    return change([&](std::vector<Player>& list, const std::vector<int>& all) -> Change {
        if (const auto problem = name_problem(typed, list)) return {false, *problem, 0};
        const int id = next_id(list, all);
        std::error_code ec;
        // The folder holds the id against a second copy that has not seen the list yet.
        fs::create_directories(player_dir(session_dir_, id), ec);
        if (ec) {
            report("cannot create", player_dir(session_dir_, id), ec.message());
            return {false, CANNOT_SAVE, 0};
        }
        list.push_back({id, tidy_name(typed)});
        return {true, "", id};
    });
}

PlayerStore::Change PlayerStore::rename(int id, std::string_view typed) {
    if (const auto problem = name_problem(typed, list_, id)) return {false, *problem, id};
    return change([&](std::vector<Player>& list, const std::vector<int>&) -> Change {
        const auto player = std::find_if(list.begin(), list.end(), [&](const Player& p) { return p.id == id; });
        if (player == list.end()) return {false, NOT_LISTED, id};
        if (const auto problem = name_problem(typed, list, id)) return {false, *problem, id};
        player->name = tidy_name(typed);
        return {true, "", id};
    });
}

PlayerStore::Change PlayerStore::remove(int id) {
    return change([&](std::vector<Player>& list, const std::vector<int>&) -> Change {
        const auto player = std::find_if(list.begin(), list.end(), [&](const Player& p) { return p.id == id; });
        if (player == list.end()) return {false, NOT_LISTED, id};
        const fs::path folder = player_dir(session_dir_, id);
        std::error_code ec;
        fs::create_directories(folder, ec);
        std::string error;
        const std::string note = "이 사용자는 목록에서 빠졌습니다. 이 폴더의 기록 파일은 그대로 있습니다. (" +
                                 player->name + ")\r\n";
        if (ec || !write_whole(folder / REMOVED_MARK, note, error)) {
            report("cannot mark as removed", folder, ec ? ec.message() : error);
            return {false, CANNOT_SAVE, id};
        }
        list.erase(player);
        return {true, "", id};
    });
}

std::vector<Player> PlayerStore::by_recent() const {
    struct Entry {
        Player player;
        std::optional<fs::file_time_type> played;
    };
    std::vector<Entry> entries;
    for (const Player& player : list_) {
        Entry entry{player, std::nullopt};
        std::error_code ec;
        for (fs::directory_iterator it(dir_of(player.id), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!session_name::is_file_name(name)) continue;
            std::error_code time_error;
            const fs::file_time_type written = it->last_write_time(time_error);
            if (!time_error && (!entry.played || written > *entry.played)) entry.played = written;
        }
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.played && b.played) return *a.played > *b.played;
        return a.played.has_value() && !b.played.has_value();
    });
    std::vector<Player> out;
    for (Entry& entry : entries) out.push_back(std::move(entry.player));
    return out;
}

}  // namespace kelmiro::players
