// See centre.hpp: the schema, the devices' roles and the residents, the commands of
// whoever runs the server. Every statement is fixed text: a label or a name travels as a
// parameter. The one statement that cannot take parameters (CREATE ROLE) gets a role name
// made here of digits and quoted by libpq, and a password verifier made by libpq.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <random>

#include "centre.hpp"
#include "centre_connection.hpp"
#include "household/player_list.hpp"

namespace kelmiro::centre {

using report_program::Host;

namespace {

// The schema. The devices' functions run as the schema's owner (SECURITY DEFINER) on the
// login role's name, so that a device reaches only what is its own and reads nothing.
constexpr const char* SCHEMA_SQL = R"SQL(
DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'kelmiro_report') THEN
    CREATE ROLE kelmiro_report NOLOGIN;
  END IF;
  IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = 'kelmiro_devices') THEN
    CREATE ROLE kelmiro_devices NOLOGIN;
  END IF;
END $$;
CREATE SCHEMA kelmiro;
REVOKE ALL ON SCHEMA kelmiro FROM PUBLIC;
CREATE SEQUENCE kelmiro.device_number;
CREATE TABLE kelmiro.device (
  number integer PRIMARY KEY,
  uuid uuid UNIQUE,
  role_name name NOT NULL UNIQUE,
  kind text NOT NULL CHECK (kind IN ('pc', 'tablet')),
  label text NOT NULL,
  added_at timestamptz NOT NULL DEFAULT now(),
  first_push_at timestamptz
);
CREATE TABLE kelmiro.resident (
  id serial PRIMARY KEY,
  name text NOT NULL,
  name_key text NOT NULL
);
CREATE INDEX resident_name_key ON kelmiro.resident (name_key);
CREATE TABLE kelmiro.device_player (
  device uuid NOT NULL REFERENCES kelmiro.device (uuid),
  player_id integer NOT NULL CHECK (player_id >= 0),
  name text NOT NULL,
  name_key text NOT NULL,
  resident_id integer NOT NULL REFERENCES kelmiro.resident (id),
  PRIMARY KEY (device, player_id)
);
CREATE INDEX device_player_resident ON kelmiro.device_player (resident_id);
CREATE TABLE kelmiro.session (
  device uuid NOT NULL,
  player_id integer NOT NULL,
  row_sha256 bytea NOT NULL,
  occurrence integer NOT NULL CHECK (occurrence >= 0),
  line_no integer NOT NULL,
  line bytea NOT NULL,
  pushed_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (device, player_id, row_sha256, occurrence)
);
CREATE TABLE kelmiro.answer (LIKE kelmiro.session INCLUDING ALL);

CREATE FUNCTION kelmiro.my_device() RETURNS uuid
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT uuid FROM kelmiro.device WHERE role_name = session_user $$;

CREATE FUNCTION kelmiro.claim_device(p_uuid uuid) RETURNS text
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  d kelmiro.device;
BEGIN
  SELECT * INTO d FROM kelmiro.device WHERE role_name = session_user;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'the role % is no device of this centre', session_user USING ERRCODE = 'KM001';
  END IF;
  IF d.uuid IS NULL THEN
    IF EXISTS (SELECT FROM kelmiro.device WHERE uuid = p_uuid) THEN
      RAISE EXCEPTION 'the device % pushes under another role', p_uuid USING ERRCODE = 'KM003';
    END IF;
    UPDATE kelmiro.device SET uuid = p_uuid, first_push_at = now() WHERE number = d.number;
  ELSIF d.uuid <> p_uuid THEN
    RAISE EXCEPTION 'the role % belongs to the device %', session_user, d.uuid USING ERRCODE = 'KM002';
  END IF;
  -- One push of a device at a time: what the next one is told it holds is then exact.
  PERFORM pg_advisory_xact_lock(hashtext('kelmiro.device'), d.number);
  RETURN d.label;
END $$;

CREATE FUNCTION kelmiro.note_player(p_uuid uuid, p_player integer, p_name text, p_key text) RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  r integer;
BEGIN
  IF p_uuid IS DISTINCT FROM kelmiro.my_device() THEN
    RAISE EXCEPTION 'not this role''s device' USING ERRCODE = 'KM004';
  END IF;
  UPDATE kelmiro.device_player SET name = p_name, name_key = p_key
    WHERE device = p_uuid AND player_id = p_player RETURNING resident_id INTO r;
  IF FOUND THEN
    RETURN r;
  END IF;
  -- Two devices that meet a new name at once make one resident of it. A device's guest
  -- (player 0) is whoever played without choosing a player: never matched by name.
  PERFORM pg_advisory_xact_lock(hashtext('kelmiro.resident'), hashtext(p_key));
  IF p_player <> 0 THEN
    SELECT min(id) INTO r FROM kelmiro.resident r2
      WHERE r2.name_key = p_key AND NOT EXISTS (SELECT FROM kelmiro.device_player g
                                                WHERE g.resident_id = r2.id AND g.player_id = 0);
  END IF;
  IF r IS NULL THEN
    INSERT INTO kelmiro.resident (name, name_key) VALUES (p_name, p_key) RETURNING id INTO r;
  END IF;
  INSERT INTO kelmiro.device_player VALUES (p_uuid, p_player, p_name, p_key, r);
  RETURN r;
END $$;

-- How many rows of each of its files the centre holds for the calling device, so that a
-- push sends only what follows; the device sees counts of its own rows, nothing else.
CREATE FUNCTION kelmiro.pushed(p_uuid uuid) RETURNS TABLE (kind integer, player_id integer, lines bigint, last_line integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT 0, s.player_id, count(*), max(s.line_no) FROM kelmiro.session s
    WHERE s.device = p_uuid AND p_uuid = kelmiro.my_device() GROUP BY s.player_id
  UNION ALL
  SELECT 1, a.player_id, count(*), max(a.line_no) FROM kelmiro.answer a
    WHERE a.device = p_uuid AND p_uuid = kelmiro.my_device() GROUP BY a.player_id
$$;

-- Whether the centre holds this row of the calling device: the last row it counted,
-- checked against the file as it is now.
CREATE FUNCTION kelmiro.holds(p_uuid uuid, p_kind integer, p_player integer, p_sha256 bytea, p_occurrence integer,
                              p_line_no integer) RETURNS boolean
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
  SELECT p_uuid = kelmiro.my_device() AND CASE p_kind
    WHEN 0 THEN EXISTS (SELECT FROM kelmiro.session WHERE device = p_uuid AND player_id = p_player
                        AND row_sha256 = p_sha256 AND occurrence = p_occurrence AND line_no = p_line_no)
    ELSE EXISTS (SELECT FROM kelmiro.answer WHERE device = p_uuid AND player_id = p_player
                 AND row_sha256 = p_sha256 AND occurrence = p_occurrence AND line_no = p_line_no) END
$$;

ALTER TABLE kelmiro.session ENABLE ROW LEVEL SECURITY;
ALTER TABLE kelmiro.answer ENABLE ROW LEVEL SECURITY;
CREATE POLICY device_adds_own ON kelmiro.session FOR INSERT TO kelmiro_devices
  WITH CHECK (device = (SELECT kelmiro.my_device()));
CREATE POLICY device_adds_own ON kelmiro.answer FOR INSERT TO kelmiro_devices
  WITH CHECK (device = (SELECT kelmiro.my_device()));
CREATE POLICY report_reads ON kelmiro.session FOR SELECT TO kelmiro_report USING (true);
CREATE POLICY report_reads ON kelmiro.answer FOR SELECT TO kelmiro_report USING (true);

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA kelmiro FROM PUBLIC;
GRANT USAGE ON SCHEMA kelmiro TO kelmiro_devices, kelmiro_report;
GRANT INSERT ON kelmiro.session, kelmiro.answer TO kelmiro_devices;
GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA kelmiro TO kelmiro_devices;
GRANT SELECT ON ALL TABLES IN SCHEMA kelmiro TO kelmiro_report;
)SQL";

// A password of letters and digits, nothing that a .pgpass line would have to escape.
std::string random_password() {
    // The alphabet leaves out I, O, l, 0 and 1, which are easily taken for one another when the
    // password is copied by hand.
    static constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device source;
    // The array holds 57 characters and a closing NUL, so sizeof is 58. The distribution includes
    // both its ends, so its upper end must be 56, the index of '9'; sizeof minus 1 would sometimes
    // pick the NUL.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
    std::string out;
    for (int i = 0; i < 24; ++i) out += ALPHABET[pick(source)];
    return out;
}

}  // namespace

// Creates the whole schema in one transaction, so a centre exists completely or not at all. Each
// return before COMMIT leaves the work uncommitted, and the server drops it when the connection
// ends.
int init_centre(const std::string& conninfo, const Host& host) {
    std::string problem;
    // With nullptr as the password, open_connection looks for the one that keep_password stored
    // for this target.
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem, report_program::EXIT_NO_SERVER);
    // to_regnamespace answers NULL for an unknown schema instead of raising an error, so a failed
    // result here means the query itself went wrong and "f" means that the name is free.
    const Result existing = exec(conn.get(), "SELECT to_regnamespace('kelmiro') IS NOT NULL");
    if (!ok(existing.get())) return fail(host, sentence_of(conn.get(), existing.get()));
    if (std::string_view(PQgetvalue(existing.get(), 0, 0)) == "t") {
        return fail(host, "이 데이터베이스에는 이미 기관 스키마(kelmiro)가 있습니다. 그대로 둡니다.");
    }
    const Result begun(PQexec(conn.get(), "BEGIN"));
    // PQexec, not exec: the script holds many statements, and PQexecParams accepts only one per
    // call. PQexec stops at the first statement that fails and returns that failure, so checking
    // this single result covers the whole script.
    const Result made(PQexec(conn.get(), SCHEMA_SQL));
    if (!ok(made.get())) return fail(host, "기관 스키마를 만들지 못했습니다: " + sentence_of(conn.get(), made.get()));
    const Result committed(PQexec(conn.get(), "COMMIT"));
    if (!ok(committed.get())) return fail(host, "기관 스키마를 만들지 못했습니다: " + sentence_of(conn.get(), committed.get()));
    host.out << "기관 스키마 kelmiro를 만들었습니다: " << where_of(conn.get()) << "\n"
             << "  표: device, resident, device_player, session, answer\n"
             << "  보고서를 읽는 역할: kelmiro_report (읽기만 합니다)\n"
             << "  기기마다 역할을 만들려면: kelmiro-report --add-device 연결문자열 이름 pc|tablet\n" << std::flush;
    return report_program::EXIT_WRITTEN;
}

// Draws a number, creates the login role and adds the device's row in one transaction, so that no
// role is left without its row, nor a row without its role. The password is printed only after
// COMMIT has succeeded, because an earlier failure would have handed out a login that does not
// exist.
int add_device(const std::string& conninfo, const std::string& label, const std::string& kind, const Host& host) {
    // The table's CHECK allows the same two kinds; testing here ends a mistyped one with the usage
    // status before any connection is opened. A new kind has to be added in both places.
    if (kind != "pc" && kind != "tablet") return fail(host, "기기 종류는 pc 또는 tablet 입니다.", report_program::EXIT_USAGE);
    if (players::tidy_name(label).empty()) return fail(host, "기기 이름을 주세요.", report_program::EXIT_USAGE);
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem, report_program::EXIT_NO_SERVER);
    const Result begun(PQexec(conn.get(), "BEGIN"));
    // Column 0 is the device's number, column 1 the database's oid. A sequence does not go back on
    // rollback, so a failed attempt leaves a gap: if 7 was drawn and the rest failed, the next
    // device is 8.
    const Result number = exec(conn.get(),
                               "SELECT nextval('kelmiro.device_number'), "
                               "(SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())");
    if (!ok(number.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), number.get()));
    // Digits only, the device's number and the database's (roles are the whole server's,
    // and a server may hold more than one centre): no label ever reaches a role's name.
    const std::string digits = PQgetvalue(number.get(), 0, 0);
    // Device 7 of a database whose oid is 16384 gets kelmiro_16384_device_7. Even with the longest
    // oid and sequence value the name has 45 characters, below PostgreSQL's limit of 63, past
    // which names are cut short and could collide.
    const std::string role = std::string("kelmiro_") + PQgetvalue(number.get(), 0, 1) + "_device_" + digits;
    const std::string password = random_password();
    // The SCRAM verifier is computed on this side, so the clear password is never part of the
    // CREATE ROLE text and cannot reach the server's statement log.
    char* verifier = PQencryptPasswordConn(conn.get(), password.c_str(), role.c_str(), "scram-sha-256");
    // Both escape functions return the text with its quotes already around it, double for the
    // identifier and single for the literal, so the statement below must not add its own.
    char* quoted_role = PQescapeIdentifier(conn.get(), role.c_str(), role.size());
    // A failed verifier is NULL, which strlen must not be given; the check below then reports it
    // together with the other two.
    char* quoted_verifier = verifier ? PQescapeLiteral(conn.get(), verifier, std::strlen(verifier)) : nullptr;
    // Whichever of the three calls failed, all three pointers can be freed, since PQfreemem
    // accepts NULL.
    if (!verifier || !quoted_role || !quoted_verifier) {
        PQfreemem(verifier);
        PQfreemem(quoted_role);
        PQfreemem(quoted_verifier);
        return fail(host, "기기를 더하지 못했습니다: " + message_of(PQerrorMessage(conn.get())));
    }
    // Membership in kelmiro_devices is what brings the role its rights: the INSERT and EXECUTE
    // grants and the row policies name the group, not the single device.
    const std::string create = std::string("CREATE ROLE ") + quoted_role + " LOGIN PASSWORD " + quoted_verifier +
                               " IN ROLE kelmiro_devices";
    // The statement now holds copies of these texts, so the libpq buffers can go before it runs.
    PQfreemem(verifier);
    PQfreemem(quoted_role);
    PQfreemem(quoted_verifier);
    const Result created(PQexec(conn.get(), create.c_str()));
    if (!ok(created.get())) return fail(host, "기기 역할을 만들지 못했습니다: " + sentence_of(conn.get(), created.get()));
    // The uuid is left NULL here; claim_device fills it at the device's first push, finding this
    // row by role_name = session_user. The role name stored must therefore be exactly the one just
    // created.
    const Result added = exec(conn.get(),
                              "INSERT INTO kelmiro.device (number, role_name, kind, label) VALUES ($1::integer, $2, $3, $4)",
                              {digits, role, kind, players::tidy_name(label)});
    if (!ok(added.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), added.get()));
    // From here on the server holds only the verifier, so the lines printed below are the one
    // place where the password can be read. A lost password cannot be looked up again.
    const Result committed(PQexec(conn.get(), "COMMIT"));
    if (!ok(committed.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), committed.get()));

    // A host that begins with '/' is the directory of a Unix socket, such as /var/run/postgresql,
    // which means nothing on another device. The output then shows a word to be replaced by the
    // server's address.
    const std::string server = PQhost(conn.get()) && PQhost(conn.get())[0] != '/' ? PQhost(conn.get()) : "서버주소";
    const std::string port = PQport(conn.get()) ? PQport(conn.get()) : "5432";
    const std::string db = PQdb(conn.get()) ? PQdb(conn.get()) : "";
    // The push command carries no password: libpq finds it in ~/.pgpass by host, port, database
    // and user, in that order of fields. The line and the command are therefore built from the
    // same four values and must stay in step.
    host.out << "기기 " << digits << "을(를) 더했습니다: " << players::tidy_name(label) << " (" << kind << ")\n"
             << "그 기기에서 기록을 보내는 계정에 다음을 알려 주세요. 이 암호는 다시 보여 주지 않습니다.\n"
             << "  역할: " << role << "\n"
             << "  암호: " << password << "\n"
             << "  ~/.pgpass 한 줄 (권한 0600): " << server << ":" << port << ":" << db << ":" << role << ":"
             << password << "\n"
             << "  보내기: kelmiro-report --push \"host=" << server << " port=" << port << " dbname=" << db
             << " user=" << role << "\"\n"
             << std::flush;
    return report_program::EXIT_WRITTEN;
}

// Proves the password by a real login before storing it, so a mistyped one never replaces a
// working one. Past the check for an empty input, each way out overwrites the buffer first.
int keep_password(const std::string& conninfo, const Host& host) {
    std::string problem;
    // The target comes before the prompt: the prompt names its user, and an unreadable connection
    // string fails before anyone has typed a password.
    const auto target = target_of(conninfo, problem);
    if (!target) return fail(host, problem, report_program::EXIT_USAGE);
    std::optional<std::string> password = host.read_password(target->user + "의 비밀번호: ");
    if (!password || password->empty()) {
        return fail(host, "표준 입력에서 비밀번호를 받지 못했습니다 (한 줄로 주세요).", report_program::EXIT_USAGE);
    }
    // Overwrites the characters in place and leaves the length as it was, so the string still
    // looks filled afterwards. It must run after the last use of the password, which is the call
    // to save_password on the good path.
    auto forget = [&] { std::fill(password->begin(), password->end(), '\0'); };
    // Handing the password over explicitly makes open_connection skip the stored one; otherwise an
    // older password that still works could pass the test in place of the new one.
    const Conn conn = open_connection(conninfo, password->c_str(), problem);
    if (!conn) {
        forget();
        return fail(host, problem + "\n  비밀번호를 보관하지 않았습니다.", report_program::EXIT_NO_SERVER);
    }
    // A server that lets us in without asking has checked nothing.
    if (!PQconnectionUsedPassword(conn.get())) {
        forget();
        return fail(host, "서버가 비밀번호를 묻지 않고 연결해 주어 비밀번호를 확인할 수 없습니다. 보관하지 않았습니다.",
                    report_program::EXIT_USAGE);
    }
    std::string error;
    // Stored under the target that target_of worked out, the same function that open_connection
    // uses for its lookup. Any change to how a target is resolved affects both sides, and
    // passwords stored earlier may no longer be found.
    const bool kept = credentials::save_password(*target, *password, &error);
    forget();
    if (!kept) return fail(host, "비밀번호를 보관하지 못했습니다: " + error);
    host.out << "비밀번호를 확인하고 보관했습니다: 사용자 " << target->user << ", 서버 " << target->host << ":"
             << target->port << "의 데이터베이스 " << target->dbname << "\n"
             << "  보관한 곳: " << credentials::keeping_place() << " (이 계정만 쓸 수 있습니다)\n" << std::flush;
    return report_program::EXIT_WRITTEN;
}

// Lists the residents, or merges two, or splits one off. Both changes run in a transaction, and a
// return before COMMIT leaves the mapping as it was. Only device_player and resident are touched:
// session and answer rows are keyed by device and player, so they follow the mapping without being
// rewritten.
int residents(const std::string& conninfo, const std::vector<std::string>& words, const Host& host) {
    // No words list; "merge 3 5" and "split 2 1" change the mapping. Anything else, such as "merge
    // 3" with one number missing, is refused before connecting.
    const bool list = words.empty();
    const bool merge = words.size() == 3 && words[0] == "merge";
    const bool split = words.size() == 3 && words[0] == "split";
    if (!list && !merge && !split) {
        return fail(host, "--residents 뒤에는 아무것도 없거나 merge 주민 주민, split 기기 사용자 가 옵니다.",
                    report_program::EXIT_USAGE);
    }
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem, report_program::EXIT_NO_SERVER);
    PGconn* c = conn.get();

    if (merge) {
        // Into the first: the second's players move over, and the second is gone.
        const Result begun(PQexec(c, "BEGIN"));
        // Two scalar subqueries give exactly one row whatever they find, with NULL for a resident
        // that does not exist, so row 0 can be read without a count. A word that is not a number
        // fails in the cast and ends with the usage status.
        const Result names = exec(c,
                                  "SELECT (SELECT name FROM kelmiro.resident WHERE id = $1::integer), "
                                  "(SELECT name FROM kelmiro.resident WHERE id = $2::integer)",
                                  {words[1], words[2]});
        if (!ok(names.get())) return fail(host, sentence_of(c, names.get()), report_program::EXIT_USAGE);
        // The same number twice is refused as well: the DELETE below would otherwise aim at the
        // very resident that is meant to stay.
        if (PQgetisnull(names.get(), 0, 0) || PQgetisnull(names.get(), 0, 1) || words[1] == words[2]) {
            return fail(host, "그런 주민이 없습니다 (두 주민 번호를 --residents 목록에서 골라 주세요).",
                        report_program::EXIT_USAGE);
        }
        // The players must move before the DELETE, because device_player.resident_id refers to
        // resident without a cascade and the server refuses to delete a resident who still has
        // players.
        const Result moved = exec(c, "UPDATE kelmiro.device_player SET resident_id = $1::integer WHERE resident_id = $2::integer",
                                  {words[1], words[2]});
        const Result dropped = exec(c, "DELETE FROM kelmiro.resident WHERE id = $1::integer", {words[2]});
        const Result committed(PQexec(c, "COMMIT"));
        // The COMMIT result alone is not enough. After a failed statement the transaction is
        // aborted, and COMMIT then rolls back yet still reports a completed command, so the two
        // earlier results have to be checked too.
        if (!ok(moved.get()) || !ok(dropped.get()) || !ok(committed.get())) {
            return fail(host, "주민을 합치지 못했습니다: " + message_of(PQerrorMessage(c)));
        }
        // Both names were read before the DELETE, so the second resident's is still at hand.
        // PQcmdTuples gives the number of rows the UPDATE changed as text: "2" when two players
        // moved.
        host.out << "주민 " << words[2] << " " << PQgetvalue(names.get(), 0, 1) << "을(를) 주민 " << words[1] << " "
                 << PQgetvalue(names.get(), 0, 0) << "에 합쳤습니다: 기기의 사용자 " << PQcmdTuples(moved.get())
                 << "명을 옮겼습니다.\n" << std::flush;
        return report_program::EXIT_WRITTEN;
    }
    if (split) {
        // The device's player gets a resident of their own, under the same name.
        const Result begun(PQexec(c, "BEGIN"));
        // The number shown in the list leads to the device's uuid through the join, so a device
        // that has never pushed, whose uuid is still NULL, matches nothing. FOR UPDATE OF dp locks
        // the player's row, so another change to the same player waits until this one ends.
        const Result found = exec(c,
                                  "SELECT dp.device, dp.name, dp.name_key, dp.resident_id FROM kelmiro.device_player dp "
                                  "JOIN kelmiro.device d ON d.uuid = dp.device "
                                  "WHERE d.number = $1::integer AND dp.player_id = $2::integer FOR UPDATE OF dp",
                                  {words[1], words[2]});
        if (!ok(found.get())) return fail(host, sentence_of(c, found.get()), report_program::EXIT_USAGE);
        // The device's number and the pair (device, player_id) are primary keys, so the answer is
        // one row or none.
        if (PQntuples(found.get()) != 1) {
            return fail(host, "그 기기에 그런 사용자가 없습니다 (기기 번호와 사용자 번호를 --residents 목록에서 골라 주세요).",
                        report_program::EXIT_USAGE);
        }
        const std::string uuid = PQgetvalue(found.get(), 0, 0);
        const std::string name = PQgetvalue(found.get(), 0, 1);
        // Both residents now share a name_key. Later pushes of the split player stay with the new
        // one, since note_player finds the existing device_player row first. A same-named player
        // from another device goes to the lowest id: with residents 4 and 9, and no guest tied to
        // 4, that is 4.
        const Result made = exec(c, "INSERT INTO kelmiro.resident (name, name_key) VALUES ($1, $2) RETURNING id",
                                 {name, PQgetvalue(found.get(), 0, 2)});
        if (!ok(made.get())) return fail(host, "주민을 나누지 못했습니다: " + sentence_of(c, made.get()));
        const std::string id = PQgetvalue(made.get(), 0, 0);
        // Only this one player moves. The old resident stays even when no player is left, and then
        // shows in the list as a heading without devices.
        const Result moved = exec(c, "UPDATE kelmiro.device_player SET resident_id = $1::integer WHERE device = $2::uuid "
                                     "AND player_id = $3::integer", {id, uuid, words[2]});
        const Result committed(PQexec(c, "COMMIT"));
        // As with merge, the UPDATE's own result has to be checked, because COMMIT reports no
        // error for a transaction that was already aborted.
        if (!ok(moved.get()) || !ok(committed.get())) {
            return fail(host, "주민을 나누지 못했습니다: " + message_of(PQerrorMessage(c)));
        }
        // Column 3 is the resident as read before the UPDATE, so the sentence names the one the
        // player came from.
        host.out << "기기 " << words[1] << "의 사용자 " << words[2] << " " << name << "을(를) 주민 "
                 << PQgetvalue(found.get(), 0, 3) << "에서 떼어 새 주민 " << id << "(으)로 나누었습니다.\n" << std::flush;
        return report_program::EXIT_WRITTEN;
    }

    // The LEFT JOINs keep residents who have no player. Ordering by r.id first puts a resident's
    // rows next to each other, which the loop below relies on to print each heading once.
    const Result rows = exec(c,
                             "SELECT r.id, r.name, d.number, d.label, dp.player_id, dp.name FROM kelmiro.resident r "
                             "LEFT JOIN kelmiro.device_player dp ON dp.resident_id = r.id "
                             "LEFT JOIN kelmiro.device d ON d.uuid = dp.device ORDER BY r.id, d.number, dp.player_id");
    if (!ok(rows.get())) return fail(host, sentence_of(c, rows.get()));
    if (PQntuples(rows.get()) == 0) host.out << "아직 주민이 없습니다. 기기가 처음 보내면 그 사용자들이 주민이 됩니다.\n";
    std::string last;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const std::string id = PQgetvalue(rows.get(), i, 0);
        // Rows with ids 1, 1, 2 give two headings, with both players of resident 1 under the
        // first. An id is never empty, so the first row gets its heading as well.
        if (id != last) host.out << "주민 " << id << ": " << PQgetvalue(rows.get(), i, 1) << "\n";
        last = id;
        // A NULL device number marks a resident without players, whose single row has nothing more
        // to print.
        if (PQgetisnull(rows.get(), i, 2)) continue;
        host.out << "  기기 " << PQgetvalue(rows.get(), i, 2) << " (" << PQgetvalue(rows.get(), i, 3) << ")의 사용자 "
                 << PQgetvalue(rows.get(), i, 4) << ": " << PQgetvalue(rows.get(), i, 5) << "\n";
    }
    host.out << std::flush;
    return report_program::EXIT_WRITTEN;
}

}  // namespace kelmiro::centre
