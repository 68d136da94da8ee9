// See centre.hpp: a device's push. Each file's complete lines after those the centre holds
// go in COPY's binary form to a temporary table and from there into the centre's tables,
// in one transaction; nothing from a file is ever part of a statement's text.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "centre.hpp"
#include "centre_connection.hpp"
#include "centre_lines.hpp"
#include "zip_entries.hpp"
#include "files/durable_file.hpp"
#include "household/player_list.hpp"
#include "household/player_session.hpp"
#include "household/player_store.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/answer_rows.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro::centre {

namespace fs = std::filesystem;
using report_program::Host;

namespace {

constexpr std::string_view GUEST_NAME = players::player_text("guest");
constexpr std::string_view DEVICE_FILE = session_name::CENTRE_DEVICE_FILE;

// The statements of a push, one pair per table. The rows that follow what the centre
// holds of a file are new by their keys (a line's occurrence grows with each identical line
// before it), and pushes of one device wait for each other: they go in as they are, a
// conflict failing the push whole. The rows of a file that did not follow what the centre
// holds go in one player at a time, ON CONFLICT DO NOTHING. A plain insert of the 600,000
// rows of ./dev bench took about half the time of one with ON CONFLICT.
constexpr std::array<const char*, 2> INSERT_NEW_SQL = {
    "INSERT INTO kelmiro.session (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_sessions "
    "WHERE player_id = ANY ($2::integer[])",
    "INSERT INTO kelmiro.answer (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_answers "
    "WHERE player_id = ANY ($2::integer[])"};
constexpr std::array<const char*, 2> INSERT_ANY_SQL = {
    "INSERT INTO kelmiro.session (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_sessions "
    "WHERE player_id = $2::integer ON CONFLICT DO NOTHING",
    "INSERT INTO kelmiro.answer (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_answers "
    "WHERE player_id = $2::integer ON CONFLICT DO NOTHING"};
// The rows to send, a table of each kind: the server then reads five fields a row, and
// each insert reads only its own kind's rows.
constexpr std::array<const char*, 2> MAKE_TABLE_SQL = {
    "CREATE TEMP TABLE push_sessions (player_id integer, occurrence integer, line_no integer, row_sha256 bytea, "
    "line bytea) ON COMMIT DROP",
    "CREATE TEMP TABLE push_answers (player_id integer, occurrence integer, line_no integer, row_sha256 bytea, "
    "line bytea) ON COMMIT DROP"};
constexpr std::array<const char*, 2> COPY_SQL = {"COPY pg_temp.push_sessions FROM STDIN (FORMAT binary)",
                                                 "COPY pg_temp.push_answers FROM STDIN (FORMAT binary)"};
// The server's SQLSTATE for a key it holds already.
constexpr std::string_view UNIQUE_VIOLATION = "23505";
constexpr std::array<std::string_view, 2> KIND_WORDS = {"세션 기록", "답 기록"};

std::string hex_of(const Digest& digest) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : digest) hex += {HEX[b >> 4], HEX[b & 15]};
    return hex;
}

// The device's UUID, made and kept on its first push; empty when it cannot be kept.
std::string device_uuid(const fs::path& session_dir, const Host& host) {
    const fs::path file = session_dir / DEVICE_FILE;
    auto kept = [&]() -> std::optional<std::string> {
        bool missing = false;
        const auto text = report_program::read_bytes(file, missing);
        if (!text || missing) return std::nullopt;
        return text->substr(0, 36);
    };
    auto damaged = [&] {
        host.err << "kelmiro-report: 기기 번호 파일이 망가졌습니다: " << report_program::utf8_of(file) << "\n";
        return std::string();
    };
    if (const auto uuid = kept()) return is_uuid(*uuid) ? *uuid : damaged();
    // Written whole and flushed under a name of its own, then given the file's name only
    // if no other push gave it first: two first pushes at once keep one UUID, and a power
    // cut leaves no empty file that would stop every later push as a damaged one.
    const std::string uuid = random_uuid();
    std::error_code ec;
    fs::create_directories(session_dir, ec);
    const fs::path own = fs::path(file).concat("." + uuid);
    std::string error;
    bool placed = durable_file::write_whole_file(own, uuid + "\r\n", error);
    if (placed) {
        fs::create_hard_link(own, file, ec);
        if (ec && !fs::exists(file)) {
            // A file system without hard links: the rename, with the small race it leaves.
            placed = durable_file::replace_file(own, file, error);
        } else {
            durable_file::sync_folder(session_dir);
        }
        fs::remove(own, ec);
    }
    if (const auto found = kept()) return is_uuid(*found) ? *found : damaged();
    host.err << "kelmiro-report: 기기 번호를 쓸 수 없습니다: " << report_program::utf8_of(file) << "\n";
    return "";
}

// One local player's files as a push reads them.
struct LocalPlayer {
    int id = 0;
    std::string name;
    std::array<std::string, 2> bytes;  // the session file, the answers file
    std::array<FileLines, 2> lines;
    std::array<long long, 2> added = {0, 0};
};

// Where a push's files come from: a session folder on this computer, or the entries of a
// tablet's ZIP laid out as such a folder. Paths are relative to the folder.
struct DeviceFiles {
    std::vector<players::Player> players;
    // The file's bytes, an empty text when it is missing (`missing` says so), nothing
    // when it cannot be read.
    std::function<std::optional<std::string>(const fs::path&, bool&)> read;
    std::function<std::string(const fs::path&)> where;  // a file's name, for what is said
    // The device's UUID, asked for once the server answers; empty when there is none.
    std::function<std::string()> uuid;
    std::string unchanged;  // the closing words: what was left as it was
};

int push_files(const std::string& conninfo, const DeviceFiles& device, const Host& host) {
    // Everything is read first: a file that cannot be read stops the push before
    // anything is sent, and nothing local is ever written but the device's UUID.
    std::vector<LocalPlayer> local;
    for (const players::Player& p : device.players) local.push_back({p.id, p.name, {}, {}, {}});
    const fs::path guest_file = session_name::file_name(session_name::GAME_KEY);
    // The guest counts only when one of the guest's files is there.
    local.push_back({0, std::string(GUEST_NAME), {}, {}, {}});
    bool guest_files = false;
    for (LocalPlayer& p : local) {
        const fs::path session_file =
            p.id == 0 ? guest_file : players::player_session_file(fs::path(), p.id, session_name::GAME_KEY);
        const std::array<fs::path, 2> files = {session_file, answer_report::answers_file_beside(session_file)};
        const std::array<std::string_view, 2> headers = {session_rows::HEADER, answer_rows::HEADER};
        for (int kind = 0; kind < 2; ++kind) {
            bool missing = false;
            auto bytes = device.read(files[kind], missing);
            if (!bytes) return fail(host, "파일을 읽을 수 없어 아무것도 보내지 않았습니다: " + device.where(files[kind]));
            if (p.id == 0 && !missing) guest_files = true;
            p.bytes[kind] = std::move(*bytes);
            p.lines[kind] = complete_lines(p.bytes[kind], headers[kind]);
            if (p.lines[kind].torn) {
                host.out << "아직 다 쓰이지 않은 마지막 줄은 다음에 보냅니다: " << device.where(files[kind]) << "\n";
            }
        }
    }
    if (!guest_files) local.pop_back();
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem + "\n  이 컴퓨터의 기록은 그대로 있습니다. 다음에 다시 보내 주세요.",
                           report_program::EXIT_NO_SERVER);
    const std::string uuid = device.uuid();
    if (uuid.empty()) return report_program::EXIT_FAILED;
    PGconn* c = conn.get();
    auto refused = [&](const PGresult* result) {
        return fail(host, "기관에 보내지 못했습니다 (아무것도 더하지 않았습니다): " + sentence_of(c, result));
    };
    auto unhashed = [&] {
        return fail(host, "기관에 보내지 못했습니다 (아무것도 더하지 않았습니다): 이 컴퓨터의 OpenSSL이 SHA-256을 계산하지 못합니다.");
    };

    // One push in one transaction. With `trust_ends`, a file whose last line the centre
    // holds where the file has it is taken as grown at its end only; should a row it then
    // sends be held already (the file was put back with other lines before that one), the
    // push is made again comparing every row, so that such a file never stops the pushes.
    bool conflict = false;
    std::string label;
    auto attempt = [&](bool trust_ends) -> int {
        const Result begun(PQexec(c, "BEGIN"));
        if (!ok(begun.get())) return refused(begun.get());
        const Result claimed = exec(c, "SELECT kelmiro.claim_device($1::uuid)", {uuid});
        if (!ok(claimed.get())) return refused(claimed.get());
        label = PQgetvalue(claimed.get(), 0, 0);
        for (const LocalPlayer& p : local) {
            const Result noted = exec(c, "SELECT kelmiro.note_player($1::uuid, $2::integer, $3, $4)",
                                      {uuid, std::to_string(p.id), p.name, players::name_key(p.name)});
            if (!ok(noted.get())) return refused(noted.get());
        }

        // What the centre holds of each file already: the lines after those are new.
        std::map<std::pair<int, int>, std::pair<long long, long long>> held;  // (kind, player) -> (lines, last line_no)
        const Result counts = exec(c, "SELECT kind, player_id, lines, last_line FROM kelmiro.pushed($1::uuid)", {uuid});
        if (!ok(counts.get())) return refused(counts.get());
        for (int i = 0; i < PQntuples(counts.get()); ++i) {
            held[{std::atoi(PQgetvalue(counts.get(), i, 0)), std::atoi(PQgetvalue(counts.get(), i, 1))}] = {
                std::atoll(PQgetvalue(counts.get(), i, 2)), std::atoll(PQgetvalue(counts.get(), i, 3))};
        }

        // Which lines of each file to send: those after what the centre holds.
        struct Group {
            int kind;
            std::size_t at;  // into local
            std::size_t from;
            bool follows;    // the rows follow what the centre holds of the file
            std::vector<std::uint32_t> occurrence;
            long long rows() const { return static_cast<long long>(occurrence.size() - from); }
        };
        std::vector<Group> groups;
        for (std::size_t at = 0; at < local.size(); ++at) {
            const LocalPlayer& p = local[at];
            for (int kind = 0; kind < 2; ++kind) {
                const std::vector<std::string_view>& lines = p.lines[kind].lines;
                if (lines.empty()) continue;
                Group g{kind, at, 0, true, {}};
                if (const auto h = held.find({kind, p.id}); h != held.end()) {
                    const auto [count, last] = h->second;
                    // The file as it was pushed, grown at its end: only what follows. Anything
                    // else (a file put back from elsewhere) sends all of it, and the keys keep
                    // what the centre holds once.
                    g.follows = false;
                    if (trust_ends && count == last + 1 && count <= static_cast<long long>(lines.size())) {
                        const std::size_t i = static_cast<std::size_t>(count - 1);
                        const std::optional<Digest> digest = sha256(lines[i]);
                        if (!digest) return unhashed();
                        const Result holds = exec(c, "SELECT kelmiro.holds($1::uuid, $2::integer, $3::integer, $4::bytea, "
                                                     "$5::integer, $6::integer)",
                                                  {uuid, std::to_string(kind), std::to_string(p.id),
                                                   "\\x" + hex_of(*digest), std::to_string(occurrence_of(lines, i)),
                                                   std::to_string(i)});
                        if (!ok(holds.get())) return refused(holds.get());
                        g.follows = std::string_view(PQgetvalue(holds.get(), 0, 0)) == "t";
                        if (g.follows) g.from = i + 1;
                    }
                }
                if (g.from == lines.size()) continue;
                g.occurrence = occurrences(lines);
                groups.push_back(std::move(g));
            }
        }

        if (!groups.empty()) {
            // The rows held in memory rather than spilled past the default 8 MB of temporary
            // buffers (allowed until the session's first temporary table).
            const Result buffers(PQexec(c, "SET temp_buffers = '256MB'"));
            // COPY's binary form, sent a megabyte at a time, each kind's rows in the order of
            // the centre's key (player, SHA-256, occurrence). Its index then grows at one end
            // rather than at random pages (./dev bench's 500,000 answers: 2.5 s, not 3.5 s).
            constexpr std::size_t PIECE = 1 << 20;
            std::string piece;
            piece.reserve(PIECE + 4096);
            auto send = [&] {
                const bool sent = PQputCopyData(c, piece.data(), static_cast<int>(piece.size())) == 1;
                piece.clear();
                return sent;
            };
            struct KeyedRow {
                std::uint32_t player;
                Digest digest;
                std::uint32_t occurrence;
                std::uint32_t line;   // into its file's lines
                std::uint32_t group;  // into groups
            };
            // The new rows of one kind go in while the next kind's rows are hashed and sorted:
            // that insert is sent without waiting for it, and `finish_new` takes its answer.
            // Every row or none: the statement fails on a row that the centre holds.
            int inserting = -1;  // the kind being inserted, if any
            auto finish_new = [&]() -> int {
                if (inserting < 0) return report_program::EXIT_WRITTEN;
                const int kind = std::exchange(inserting, -1);
                Result inserted(PQgetResult(c));
                while (PGresult* rest = PQgetResult(c)) PQclear(rest);
                if (!ok(inserted.get())) {
                    const char* state = inserted ? PQresultErrorField(inserted.get(), PG_DIAG_SQLSTATE) : nullptr;
                    if (trust_ends && state && std::string_view(state) == UNIQUE_VIOLATION) {
                        const Result undone(PQexec(c, "ROLLBACK"));
                        conflict = true;
                        return report_program::EXIT_FAILED;
                    }
                    return refused(inserted.get());
                }
                for (const Group& g : groups) {
                    if (g.kind == kind && g.follows) local[g.at].added[kind] = g.rows();
                }
                return report_program::EXIT_WRITTEN;
            };
            auto start_new = [&](int kind) {
                // The players whose rows of this kind follow what the centre holds, as an
                // array's text ("{1,2,3}").
                std::string following;
                for (const Group& g : groups) {
                    if (g.kind != kind || !g.follows) continue;
                    following += following.empty() ? "{" : ",";
                    following += std::to_string(local[g.at].id);
                }
                if (following.empty()) return true;
                following += '}';
                const std::array<const char*, 2> values = {uuid.c_str(), following.c_str()};
                if (PQsendQueryParams(c, INSERT_NEW_SQL[kind], 2, nullptr, values.data(), nullptr, nullptr, 0) != 1) {
                    return false;
                }
                inserting = kind;
                return true;
            };
            std::vector<KeyedRow> keyed;
            for (int kind = 0; kind < 2; ++kind) {
                keyed.clear();
                for (std::size_t at = 0; at < groups.size(); ++at) {
                    const Group& g = groups[at];
                    if (g.kind != kind) continue;
                    const std::vector<std::string_view>& lines = local[g.at].lines[kind].lines;
                    for (std::size_t i = g.from; i < lines.size(); ++i) {
                        const std::optional<Digest> digest = sha256(lines[i]);
                        if (!digest) return unhashed();  // the connection's end undoes the push
                        keyed.push_back({std::uint32_t(local[g.at].id), *digest, g.occurrence[i], std::uint32_t(i),
                                         std::uint32_t(at)});
                    }
                }
                std::sort(keyed.begin(), keyed.end(), [](const KeyedRow& x, const KeyedRow& y) {
                    return std::tie(x.player, x.digest, x.occurrence) < std::tie(y.player, y.digest, y.occurrence);
                });
                if (const int status = finish_new(); status != report_program::EXIT_WRITTEN) return status;
                if (keyed.empty()) continue;
                const Result table(PQexec(c, MAKE_TABLE_SQL[kind]));
                if (!ok(table.get())) return refused(table.get());
                const Result copying(PQexec(c, COPY_SQL[kind]));
                if (!ok(copying.get())) return refused(copying.get());
                piece.assign("PGCOPY\n\377\r\n\0", 11);
                put32(piece, 0);
                put32(piece, 0);
                for (const KeyedRow& row : keyed) {
                    const std::string_view line = local[groups[row.group].at].lines[kind].lines[row.line];
                    put16(piece, 5);
                    for (const std::uint32_t value : {row.player, row.occurrence, row.line}) {
                        put32(piece, 4);
                        put32(piece, value);
                    }
                    put32(piece, static_cast<std::uint32_t>(row.digest.size()));
                    piece.append(reinterpret_cast<const char*>(row.digest.data()), row.digest.size());
                    put32(piece, static_cast<std::uint32_t>(line.size()));
                    piece.append(line);
                    if (piece.size() >= PIECE && !send()) return refused(nullptr);
                }
                put16(piece, 0xffff);
                if (!send() || PQputCopyEnd(c, nullptr) != 1) return refused(nullptr);
                const Result copied(PQgetResult(c));
                if (!ok(copied.get())) return refused(copied.get());
                while (PGresult* rest = PQgetResult(c)) PQclear(rest);
                if (!start_new(kind)) return refused(nullptr);
            }
            if (const int status = finish_new(); status != report_program::EXIT_WRITTEN) return status;
            for (const Group& g : groups) {
                if (g.follows) continue;
                const Result inserted = exec(c, INSERT_ANY_SQL[g.kind], {uuid, std::to_string(local[g.at].id)});
                if (!ok(inserted.get())) return refused(inserted.get());
                local[g.at].added[g.kind] = std::atoll(PQcmdTuples(inserted.get()));
            }
        }
        const Result committed(PQexec(c, "COMMIT"));
        if (!ok(committed.get())) return refused(committed.get());
        return report_program::EXIT_WRITTEN;

    };
    int status = attempt(true);
    if (conflict) {
        for (LocalPlayer& p : local) p.added = {0, 0};
        status = attempt(false);
    }
    if (status != report_program::EXIT_WRITTEN) return status;

    std::array<long long, 2> total = {0, 0};
    host.out << where_of(c) << "에 기기 " << label << "의 기록을 보냈습니다.\n";
    for (const LocalPlayer& p : local) {
        host.out << "  " << p.name << ": 새 " << KIND_WORDS[0] << " " << p.added[0] << "줄, 새 " << KIND_WORDS[1] << " "
                 << p.added[1] << "줄\n";
        total[0] += p.added[0];
        total[1] += p.added[1];
    }
    host.out << "모두 새 " << KIND_WORDS[0] << " " << total[0] << "줄, 새 " << KIND_WORDS[1] << " " << total[1]
             << "줄을 더했습니다. " << device.unchanged << "\n" << std::flush;
    return report_program::EXIT_WRITTEN;
}

}  // namespace

int push(const std::string& conninfo, const fs::path& session_dir, const Host& host) {
    if (session_dir.empty()) return fail(host, "기록 폴더를 찾을 수 없습니다.");
    // The store reads the list as the game does, players whose list line was lost among them.
    players::PlayerStore store(session_dir);
    DeviceFiles device;
    device.players = store.load().players;
    device.read = [&](const fs::path& file, bool& missing) { return report_program::read_bytes(session_dir / file, missing); };
    device.where = [&](const fs::path& file) { return report_program::utf8_of(session_dir / file); };
    device.uuid = [&] { return device_uuid(session_dir, host); };
    device.unchanged = "이 컴퓨터의 파일은 그대로입니다.";
    return push_files(conninfo, device, host);
}

int push_zip(const std::string& conninfo, const fs::path& zip_file, const Host& host) {
    bool missing = false;
    const auto bytes = report_program::read_bytes(zip_file, missing);
    if (!bytes || missing) return fail(host, "ZIP 파일을 읽을 수 없습니다: " + report_program::utf8_of(zip_file));
    const ZipRead zip = read_zip(*bytes);
    if (!zip.problem.empty()) return fail(host, zip.problem + " (" + report_program::utf8_of(zip_file) + ")");
    auto entry = [&](const fs::path& file) -> const std::string* {
        const std::u8string name = file.generic_u8string();
        const auto found = zip.entries.find(std::string(name.begin(), name.end()));
        return found == zip.entries.end() ? nullptr : &found->second;
    };
    // The players as the tablet's list names them, with the numbered folders its entries
    // hold, read by the same rules as a folder's list.
    std::vector<int> folder_ids;
    for (const auto& [name, unused] : zip.entries) {
        const std::string_view rest = std::string_view(name).substr(0, 8) == "players/" ? std::string_view(name).substr(8)
                                                                                        : std::string_view();
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) continue;
        const auto id = players::folder_id(rest.substr(0, slash));
        if (id && std::find(folder_ids.begin(), folder_ids.end(), *id) == folder_ids.end() &&
            !entry(players::player_dir(fs::path(), *id) / players::REMOVED_MARK)) {
            folder_ids.push_back(*id);
        }
    }
    std::sort(folder_ids.begin(), folder_ids.end());
    const std::string* list = entry(players::list_file(fs::path()));
    DeviceFiles device;
    device.players = players::read_list(list ? *list : std::string(), folder_ids).players;
    device.read = [&](const fs::path& file, bool& absent) -> std::optional<std::string> {
        const std::string* found = entry(file);
        absent = !found;
        return found ? *found : std::string();
    };
    device.where = [&](const fs::path& file) {
        return report_program::utf8_of(zip_file) + ": " + report_program::utf8_of(file.generic_u8string());
    };
    // A tablet's UUID is made and kept by its page: an import never makes one.
    device.uuid = [&] {
        const std::string* kept = entry(DEVICE_FILE);
        const std::string uuid = kept ? kept->substr(0, 36) : std::string();
        if (is_uuid(uuid)) return uuid;
        host.err << "kelmiro-report: ZIP 파일에 기기 번호가 없거나 망가졌습니다: " << report_program::utf8_of(zip_file) << "\n";
        return std::string();
    };
    device.unchanged = "ZIP 파일은 그대로입니다.";
    return push_files(conninfo, device, host);
}

}  // namespace kelmiro::centre
