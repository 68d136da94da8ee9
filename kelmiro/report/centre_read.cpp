// See centre.hpp: the report of every resident, read back from the centre's rows into the
// same reader as local files, so that the same rows give the same page.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <string_view>
#include <thread>

#include "centre.hpp"
#include "centre_connection.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/answer_rows.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_report.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro::centre {

using report_program::Host;

namespace {

// Whose a device's local player is: (device's UUID as its 16 bytes, player) -> (resident, device number).
using Owners = std::map<std::pair<std::string, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>;

// One table's rows for the report, as COPY's binary form streams them.
struct TableRows {
    struct Row {
        std::array<std::uint32_t, 4> order;  // resident, device, player, line
        std::size_t at;                      // into `lines`
        std::uint32_t size;
    };
    std::vector<Row> rows;
    std::string lines;
    std::string problem;  // empty when every row came
};

// The rows of the players in `owners`, each with its owner, read while the server still
// sends; then sorted into the order of the devices' own files.
void read_rows(PGconn* c, const char* sql, const Owners& owners, TableRows& out) {
    const Result copying(PQexec(c, sql));
    if (!copying || PQresultStatus(copying.get()) != PGRES_COPY_OUT) {
        out.problem = sentence_of(c, copying.get());
        return;
    }
    std::string pending;  // bytes of a row not yet whole
    bool header = true;
    bool broken = false;
    char* message = nullptr;
    int got = 0;
    while ((got = PQgetCopyData(c, &message, 0)) > 0) {
        pending.append(message, static_cast<std::size_t>(got));
        PQfreemem(message);
        std::size_t at = 0;
        if (header) {
            if (pending.size() < 19) continue;
            at = 19;  // signature, flags, extension length (zero)
            header = false;
        }
        // Whole rows: a field count of 4, then each field's length and bytes.
        while (!broken && pending.size() - at >= 2) {
            const auto* b = reinterpret_cast<const unsigned char*>(pending.data() + at);
            const int fields = b[0] << 8 | b[1];
            if (fields == 0xffff) {
                at += 2;
                break;
            }
            std::size_t p = at + 2;
            std::array<std::string_view, 4> field;
            bool whole = true;
            for (std::string_view& f : field) {
                if (pending.size() - p < 4 || pending.size() - p - 4 < be32(pending.data() + p)) {
                    whole = false;
                    break;
                }
                f = std::string_view(pending).substr(p + 4, be32(pending.data() + p));
                p += 4 + f.size();
            }
            if (!whole) break;
            broken = fields != 4 || field[0].size() != 16 || field[1].size() != 4 || field[2].size() != 4;
            if (broken) break;
            const std::uint32_t player = be32(field[1].data());
            if (const auto who = owners.find({std::string(field[0]), player}); who != owners.end()) {
                out.rows.push_back({{who->second.first, who->second.second, player, be32(field[2].data())},
                                    out.lines.size(), static_cast<std::uint32_t>(field[3].size())});
                out.lines.append(field[3]);
            }
            at = p;
        }
        pending.erase(0, at);
        if (broken) break;
    }
    const Result done(PQgetResult(c));
    if (got == -2 || broken || PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        out.problem = broken ? "COPY의 자료를 읽을 수 없습니다" : sentence_of(c, done.get());
        return;
    }
    std::sort(out.rows.begin(), out.rows.end(),
              [](const TableRows::Row& x, const TableRows::Row& y) { return x.order < y.order; });
}

}  // namespace

std::optional<std::vector<report_view::PlayerReport>> centre_reports(const std::string& conninfo, const std::string& now,
                                                                     const Host& host, int& status) {
    std::string problem;
    // Two connections on one snapshot: the answers, the larger part, come while the
    // sessions do (the report of ./dev bench's 600,000 rows waited on the server mostly).
    std::array<Conn, 2> conns;
    for (Conn& conn : conns) {
        conn = open_connection(conninfo, nullptr, problem);
        if (!conn) {
            status = fail(host, problem, report_program::EXIT_NO_SERVER);
            return std::nullopt;
        }
    }
    PGconn* c = conns[0].get();
    auto unread = [&](const std::string& why) {
        status = fail(host, "기관의 기록을 읽지 못했습니다: " + why);
        return std::nullopt;
    };
    const Result begun(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const Result snapshot(PQexec(c, "SELECT pg_export_snapshot()"));
    if (!ok(snapshot.get())) return unread(sentence_of(c, snapshot.get()));
    const Result second_begun(PQexec(conns[1].get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    // SET TRANSACTION SNAPSHOT takes no parameter: the server's own snapshot name, quoted by libpq.
    const char* name = PQgetvalue(snapshot.get(), 0, 0);
    char* quoted = PQescapeLiteral(conns[1].get(), name, std::strlen(name));
    if (!quoted) return unread(message_of(PQerrorMessage(conns[1].get())));
    const Result shared(PQexec(conns[1].get(), (std::string("SET TRANSACTION SNAPSHOT ") + quoted).c_str()));
    PQfreemem(quoted);
    if (!ok(shared.get())) return unread(sentence_of(conns[1].get(), shared.get()));

    const Result people = exec(c,
                               "SELECT r.id, r.name FROM kelmiro.resident r WHERE EXISTS "
                               "(SELECT FROM kelmiro.device_player dp WHERE dp.resident_id = r.id) ORDER BY r.id");
    if (!ok(people.get())) return unread(sentence_of(c, people.get()));
    std::map<std::uint32_t, std::size_t> place;  // resident id -> index
    std::vector<report_view::PlayerReport> reports;
    for (int i = 0; i < PQntuples(people.get()); ++i) {
        place[static_cast<std::uint32_t>(std::atol(PQgetvalue(people.get(), i, 0)))] = reports.size();
        reports.push_back({PQgetvalue(people.get(), i, 1), ""});
    }
    const Result players = exec(c,
                                "SELECT dp.device, dp.player_id, dp.resident_id, d.number FROM kelmiro.device_player dp "
                                "JOIN kelmiro.device d ON d.uuid = dp.device", {}, true);
    if (!ok(players.get())) return unread(sentence_of(c, players.get()));
    Owners owners;
    for (int i = 0; i < PQntuples(players.get()); ++i) {
        owners[{std::string(PQgetvalue(players.get(), i, 0), 16), be32(PQgetvalue(players.get(), i, 1))}] = {
            be32(PQgetvalue(players.get(), i, 2)), be32(PQgetvalue(players.get(), i, 3))};
    }

    std::array<TableRows, 2> tables;
    std::thread answers(read_rows, conns[1].get(),
                        "COPY (SELECT device, player_id, line_no, line FROM kelmiro.answer) TO STDOUT (FORMAT binary)",
                        std::cref(owners), std::ref(tables[1]));
    read_rows(c, "COPY (SELECT device, player_id, line_no, line FROM kelmiro.session) TO STDOUT (FORMAT binary)", owners,
              tables[0]);
    answers.join();
    for (const TableRows& t : tables) {
        if (!t.problem.empty()) return unread(t.problem);
    }

    // Each resident's rows as one file would hold them, headed as the game heads its files.
    std::vector<std::array<std::string, 2>> files(reports.size(), {std::string(session_rows::HEADER) + "\r\n",
                                                                   std::string(answer_rows::HEADER) + "\r\n"});
    std::vector<bool> has_answers(reports.size(), false);
    for (int kind = 0; kind < 2; ++kind) {
        for (const TableRows::Row& row : tables[kind].rows) {
            const auto found = place.find(row.order[0]);
            if (found == place.end()) continue;
            files[found->second][kind].append(tables[kind].lines, row.at, row.size);
            if (kind == 1) has_answers[found->second] = true;
        }
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].records_json = session_report::file_records_json(files[i][0], session_name::GAME_KEY, now);
        if (has_answers[i]) {
            reports[i].records_json =
                answer_report::with_answers(std::move(reports[i].records_json), answer_report::answers_json(files[i][1]));
        }
    }
    if (reports.empty()) host.err << "kelmiro-report: 기관에 아직 기록이 없습니다.\n";
    status = report_program::EXIT_WRITTEN;
    return reports;
}

}  // namespace kelmiro::centre
