// See centre.hpp. Every statement is fixed text: what comes from a file, a player's name or
// a command line travels as a parameter or inside COPY, never inside the SQL. The one
// statement that cannot take parameters (CREATE ROLE) gets a role name made here of digits
// and quoted by libpq, and a password verifier made by libpq.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string_view>
#include <system_error>
#include <thread>

#include "centre.hpp"
#include "centre_lines.hpp"
#include "household/player_list.hpp"
#include "household/player_session.hpp"
#include "household/player_store.hpp"
#include "sessions/answer_report.hpp"
#include "sessions/answer_rows.hpp"
#include "sessions/session_name.hpp"
#include "sessions/session_report.hpp"
#include "sessions/session_rows.hpp"

namespace kelmiro::centre {

namespace fs = std::filesystem;
using report_program::Host;

namespace {

// Shown for local player 0, the one push() adds when either of the guest's two files exists in the
// session folder. Player ids from the store keep the names the store gives them.
constexpr std::string_view GUEST_NAME = players::player_text("guest");
// The device's UUID, made on its first push, kept with its session files.
constexpr std::string_view DEVICE_FILE = "kelmiro_centre_device.txt";

// The SQLSTATEs that the schema's functions raise, each a sentence of its own here.
constexpr std::string_view NOT_A_DEVICE = "KM001";
// Raised by claim_device when the role's row already carries a UUID and the caller presents a
// different one.
constexpr std::string_view CLAIMED_ELSEWHERE = "KM002";
// Raised by claim_device when the role has no UUID yet, but the one presented stands on another
// role's row.
constexpr std::string_view UUID_OF_ANOTHER = "KM003";
// Raised by note_player when the UUID passed is not the calling role's own. It compares with IS
// DISTINCT FROM, so a role that has claimed nothing yet (a null UUID) is refused too.
constexpr std::string_view NOT_THIS_DEVICE = "KM004";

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
  -- Two devices that meet a new name at once make one resident of it.
  PERFORM pg_advisory_xact_lock(hashtext('kelmiro.resident'), hashtext(p_key));
  SELECT min(id) INTO r FROM kelmiro.resident WHERE name_key = p_key;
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

// The statements of a push, one pair per table. The rows that follow what the centre
// holds of a file are new by their keys (a line's occurrence grows with each identical line
// before it), and pushes of one device wait for each other: they go in as they are, a
// conflict failing the push whole. The rows of a file that did not follow what the centre
// holds go in one player at a time, ON CONFLICT DO NOTHING. A plain insert of the 600,000
// rows of ./dev bench took about half the time of one with ON CONFLICT.
constexpr std::array<const char*, 2> INSERT_NEW_SQL = {
    "INSERT INTO kelmiro.session (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_rows "
    "WHERE kind = 0 AND follows",
    "INSERT INTO kelmiro.answer (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_rows "
    "WHERE kind = 1 AND follows"};
// $2 narrows the insert to one player, so the server's row count is that player's own. Rows whose
// key the centre already holds are skipped and do not enter the count.
constexpr std::array<const char*, 2> INSERT_ANY_SQL = {
    "INSERT INTO kelmiro.session (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_rows "
    "WHERE kind = 0 AND NOT follows AND player_id = $2::integer ON CONFLICT DO NOTHING",
    "INSERT INTO kelmiro.answer (device, player_id, row_sha256, occurrence, line_no, line) "
    "SELECT $1::uuid, player_id, row_sha256, occurrence, line_no, line FROM pg_temp.push_rows "
    "WHERE kind = 1 AND NOT follows AND player_id = $2::integer ON CONFLICT DO NOTHING"};
// Indexed by kind: 0 for sessions, 1 for answers. The two SQL arrays above, kelmiro.pushed,
// kelmiro.holds and the arrays in LocalPlayer use the same order, so a change here must be made in
// all of them.
constexpr std::array<std::string_view, 2> KIND_WORDS = {"세션 기록", "답 기록"};

// Closing the connection is also how a failed command undoes its work: the functions below return
// early between BEGIN and COMMIT without a ROLLBACK, and the server rolls back an open transaction
// when its connection ends.
struct ConnFree {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;
// PQgetvalue returns a pointer into the result, so a value needed after its Result goes must be
// copied to a std::string first.
struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// libpq's message without its line end.
std::string message_of(const char* text) {
    // A null text becomes an empty string, since building a std::string from a null pointer is
    // undefined. libpq leaves the error pointer null when it ran out of memory, so this does
    // happen.
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// Every connection of the program opens here, so that a password kept by the system's
// own store can be handed in as `password` (never written to a file by us); without it,
// libpq finds one in ~/.pgpass or asks nothing. TLS with the server's certificate and
// name checked is the default for a server on another machine, unless the connection
// string names its own sslmode (or PGSSLMODE does).
Conn open_connection(const std::string& conninfo, const char* password, std::string& problem) {
    // On failure the options are null and `error` is a string that libpq allocated, to be given
    // back with PQfreemem once its text is copied into `problem`.
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        problem = "연결 문자열을 읽을 수 없습니다: " + message_of(error);
        PQfreemem(error);
        return nullptr;
    }
    // PQconninfoParse fills in only what the string itself says, without defaults or environment
    // variables. That is why the PG* variables are looked up separately here and below.
    bool sslmode_named = std::getenv("PGSSLMODE") != nullptr;
    bool service = std::getenv("PGSERVICE") != nullptr;
    std::string hosts;
    std::string addresses;
    // The option array ends at an entry with a null keyword. An option that the string does not
    // mention is listed too, with a null value, and must be passed over before its value is read.
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string_view key = o->keyword;
        if (key == "sslmode") sslmode_named = true;
        if (key == "service") service = true;
        if (key == "host") hosts = o->val;
        if (key == "hostaddr") addresses = o->val;
    }
    PQconninfoFree(options);
    // A host in the string goes before its hostaddr, and the environment is asked only when the
    // string names neither. If `hosts` is still empty after that, no server was named, which the
    // TLS choice below tells apart from a service.
    if (hosts.empty()) hosts = addresses;
    if (hosts.empty()) {
        if (const char* env = std::getenv("PGHOST")) hosts = env;
        else if (const char* env_address = std::getenv("PGHOSTADDR")) hosts = env_address;
    }
    // A service's host is in a file that libpq reads later: checked TLS unless told otherwise.
    const bool checked_tls = !sslmode_named && (leaves_the_machine(hosts) || (hosts.empty() && service));

    // Keywords before "dbname" are defaults that the expanded string overrides; after it, they win.
    std::vector<const char*> keys;
    std::vector<const char*> values;
    if (checked_tls) {
        keys.push_back("sslmode");
        values.push_back("verify-full");
    }
    keys.push_back("dbname");
    values.push_back(conninfo.c_str());
    if (password) {
        keys.push_back("password");
        values.push_back(password);
    }
    // libpq takes keys and values as parallel arrays and stops at the null key, so each push to
    // one needs a push to the other. The pointers borrow from `conninfo` and `password`, which
    // outlive the call.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 (expand_dbname) makes libpq read the dbname value as a whole connection string.
    // With 0 the entire string would be taken for a database's name.
    Conn conn(PQconnectdbParams(keys.data(), values.data(), 1));
    // A failed attempt still gives a connection object, and it holds the reason; null comes only
    // when memory ran out. The message is copied into `problem` before the return destroys the
    // object.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        problem = "기관 서버에 연결할 수 없습니다: " + message_of(conn ? PQerrorMessage(conn.get()) : "out of memory");
        return nullptr;
    }
    return conn;
}

// What the server said, as one Korean sentence for a state of ours, else its own words.
std::string sentence_of(PGconn* conn, const PGresult* result) {
    // There is no state when the failure was on the client's side or when the caller has no result
    // to give, as after a failed PQputCopyData. Such cases match none of the codes below and reach
    // the last line.
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state ? state : "";
    if (code == NOT_A_DEVICE) return "이 연결의 역할은 기관에 등록된 기기가 아닙니다. --add-device 로 더한 기기의 역할로 보내 주세요.";
    if (code == CLAIMED_ELSEWHERE) return "이 기기 역할은 이미 다른 기기가 쓰고 있습니다. 이 기기에는 새 역할을 --add-device 로 만들어 주세요.";
    if (code == UUID_OF_ANOTHER) return "이 기기는 이미 다른 역할로 기관에 보내고 있습니다. 그 역할로 보내 주세요.";
    if (code == NOT_THIS_DEVICE) return "다른 기기의 기록은 보낼 수 없습니다.";
    // 42501 is PostgreSQL's insufficient_privilege. The server's own message follows the Korean
    // sentence because it names the object that was refused. A code was found, so `result` cannot
    // be null here.
    if (code == "42501") return "이 역할에는 그 일을 할 권한이 없습니다: " + message_of(PQresultErrorMessage(result));
    // Without a result, the only account of what went wrong is the connection's last message.
    return message_of(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
}

// A null result counts as a failure, so callers need no test of their own. PGRES_COPY_OUT is not
// in the list: read_rows, which starts such a COPY, checks for that status itself.
bool ok(const PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
}

// One statement with its parameters as text; `binary` asks for the results in binary.
Result exec(PGconn* conn, const char* sql, const std::vector<std::string>& params = {}, bool binary = false) {
    // These pointers look into `params`, which must stay unchanged until the call returns. No
    // parameter types are sent, so the server infers them, and the SQL casts where that matters,
    // as in $1::uuid. PQexecParams accepts one statement only; the multi-statement schema
    // therefore goes through PQexec.
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                               binary ? 1 : 0));
}

// Where the rows went, for the sentences: the server and its database.
std::string where_of(PGconn* conn) {
    const std::string host = PQhost(conn) ? PQhost(conn) : "";
    // libpq reports a Unix socket by its directory, such as /var/run/postgresql. A leading slash
    // therefore means the server runs on this computer.
    const std::string place = host.empty() || host.front() == '/' ? "이 컴퓨터" : host;
    return place + "의 데이터베이스 " + (PQdb(conn) ? PQdb(conn) : "");
}

std::uint32_t be32(const char* bytes) {
    // Bytes are read as unsigned because a plain char may be signed, and 0xFF would then widen to
    // all ones and spoil the higher bytes. The bytes 00 00 01 2C give 256 + 44 = 300. Four bytes
    // must be there; the length is not checked here.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

void put32(std::string& out, std::uint32_t value) {
    // Each conversion to char keeps the low eight bits of what was shifted down, so 300 is
    // appended as 00 00 01 2C, which be32 reads back.
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

void put16(std::string& out, std::uint16_t value) {
    // A field count of 7 becomes 00 07, and 0xffff becomes the FF FF that ends a binary COPY.
    out += char(value >> 8);
    out += char(value);
}

// A password of letters and digits, nothing that a .pgpass line would have to escape.
std::string random_password() {
    // I, O, l, 0 and 1 are absent, so characters that look alike do not meet when someone copies
    // the password by hand.
    static constexpr char ALPHABET[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device source;
    // Both bounds are inclusive. The array holds 57 characters and a closing NUL, so sizeof is 58
    // and the last index picked is 56; with sizeof - 1 the NUL could land in a password.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof ALPHABET - 2);
    std::string out;
    for (int i = 0; i < 24; ++i) out += ALPHABET[pick(source)];
    return out;
}

std::string hex_of(const Digest& digest) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string hex;
    // High half first: the byte 0xA7 becomes "a7". push() puts \x before the digits, which is how
    // PostgreSQL reads a bytea given as text.
    for (std::uint8_t b : digest) hex += {HEX[b >> 4], HEX[b & 15]};
    return hex;
}

// The status comes back so that a caller can report and leave in one statement, `return
// fail(...)`.
int fail(const Host& host, const std::string& sentence, int status = report_program::EXIT_FAILED) {
    host.err << "kelmiro-report: " << sentence << "\n";
    return status;
}

// The device's UUID, made and kept on its first push; empty when it cannot be kept.
std::string device_uuid(const fs::path& session_dir, const Host& host) {
    const fs::path file = session_dir / DEVICE_FILE;
    bool missing = false;
    if (const auto text = report_program::read_bytes(file, missing); text && !missing) {
        // A UUID as text is 36 characters; cutting there drops the line end written after it. A
        // file whose start is no UUID stops the push instead of being replaced, because a role
        // that has claimed one UUID is refused (KM002) when it comes with another.
        const std::string uuid = text->substr(0, 36);
        if (is_uuid(uuid)) return uuid;
        host.err << "kelmiro-report: 기기 번호 파일이 망가졌습니다: " << report_program::utf8_of(file) << "\n";
        return "";
    }
    const std::string uuid = random_uuid();
    std::error_code ec;
    // The error code is not looked at here. If the folder could not be made, the stream below
    // fails to open and the flush check reports it.
    fs::create_directories(session_dir, ec);
    // The UUID is written beside its final place and then renamed, so an interrupted write leaves
    // a .part file and never a cut-off UUID under the name that later pushes read.
    const fs::path temporary = fs::path(file).concat(".part");
    {
        // The inner block closes the stream before the rename, which Windows refuses for a file
        // that is still open.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << uuid << "\r\n";
        // Writes are buffered, so a full disk may show only when the buffer goes out. Flushing
        // here brings the failure to light before the rename; a stream that never opened fails
        // this test as well.
        if (!out.flush()) {
            host.err << "kelmiro-report: 기기 번호를 쓸 수 없습니다: " << report_program::utf8_of(file) << "\n";
            return "";
        }
    }
    fs::rename(temporary, file, ec);
    if (ec) {
        host.err << "kelmiro-report: 기기 번호를 쓸 수 없습니다: " << report_program::utf8_of(file) << "\n";
        return "";
    }
    return uuid;
}

// One local player's files as a push reads them.
struct LocalPlayer {
    // 0 is the guest, whose files push() finds in the session folder under the game's own name.
    int id = 0;
    std::string name;
    // `lines` holds string_views cut from these bytes, so the bytes must be in their final place
    // before the cutting and stay untouched after it. push() fills the whole vector of players
    // before it reads any file, because a vector that grows moves its elements.
    std::array<std::string, 2> bytes;  // the session file, the answers file
    std::array<FileLines, 2> lines;
    // New rows per kind that the centre took, for the closing summary. It stays 0 for a file that
    // had nothing to send.
    std::array<long long, 2> added = {0, 0};
};

}  // namespace

// Creates the schema in one transaction, so a failure in the middle leaves no half-made centre.
// The two group roles belong to the whole server and may exist from another database, which is why
// the SQL makes them only when absent, while an existing schema ends the command.
int init_centre(const std::string& conninfo, const Host& host) {
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem, report_program::EXIT_NO_SERVER);
    // to_regnamespace gives NULL for an unknown schema instead of raising an error, so a fresh
    // database answers "f" and not a failure.
    const Result existing = exec(conn.get(), "SELECT to_regnamespace('kelmiro') IS NOT NULL");
    if (!ok(existing.get())) return fail(host, sentence_of(conn.get(), existing.get()));
    if (std::string_view(PQgetvalue(existing.get(), 0, 0)) == "t") {
        return fail(host, "이 데이터베이스에는 이미 기관 스키마(kelmiro)가 있습니다. 그대로 둡니다.");
    }
    const Result begun(PQexec(conn.get(), "BEGIN"));
    // PQexec runs the statements in turn and stops at the first that fails, returning that one's
    // result. Checking this single result therefore covers the whole script.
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

// Makes the login role and its row in kelmiro.device within one transaction, since CREATE ROLE
// rolls back like other statements. The sequence does not: a failed attempt uses up its number, so
// gaps between device numbers are normal.
int add_device(const std::string& conninfo, const std::string& label, const std::string& kind, const Host& host) {
    if (kind != "pc" && kind != "tablet") return fail(host, "기기 종류는 pc 또는 tablet 입니다.", report_program::EXIT_USAGE);
    if (players::tidy_name(label).empty()) return fail(host, "기기 이름을 주세요.", report_program::EXIT_USAGE);
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem, report_program::EXIT_NO_SERVER);
    const Result begun(PQexec(conn.get(), "BEGIN"));
    const Result number = exec(conn.get(),
                               "SELECT nextval('kelmiro.device_number'), "
                               "(SELECT oid FROM pg_catalog.pg_database WHERE datname = current_database())");
    if (!ok(number.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), number.get()));
    // Digits only, the device's number and the database's (roles are the whole server's,
    // and a server may hold more than one centre): no label ever reaches a role's name.
    const std::string digits = PQgetvalue(number.get(), 0, 0);
    // With database oid 16384 and device number 3 the role is kelmiro_16384_device_3.
    const std::string role = std::string("kelmiro_") + PQgetvalue(number.get(), 0, 1) + "_device_" + digits;
    const std::string password = random_password();
    // The SCRAM verifier is computed on this side, so the password itself never travels in the SQL
    // text, where a server's statement log could record it. The result is libpq's memory, freed
    // with PQfreemem on both paths below.
    char* verifier = PQencryptPasswordConn(conn.get(), password.c_str(), role.c_str(), "scram-sha-256");
    char* quoted_role = PQescapeIdentifier(conn.get(), role.c_str(), role.size());
    char* quoted_verifier = verifier ? PQescapeLiteral(conn.get(), verifier, std::strlen(verifier)) : nullptr;
    // Any of the three can be null. PQfreemem accepts null, so the failure path releases all of
    // them without asking which one was made.
    if (!verifier || !quoted_role || !quoted_verifier) {
        PQfreemem(verifier);
        PQfreemem(quoted_role);
        PQfreemem(quoted_verifier);
        return fail(host, "기기를 더하지 못했습니다: " + message_of(PQerrorMessage(conn.get())));
    }
    // Membership in kelmiro_devices gives the new role its rights: using the schema, running its
    // functions, and inserting rows that the device_adds_own policies let through.
    const std::string create = std::string("CREATE ROLE ") + quoted_role + " LOGIN PASSWORD " + quoted_verifier +
                               " IN ROLE kelmiro_devices";
    PQfreemem(verifier);
    PQfreemem(quoted_role);
    PQfreemem(quoted_verifier);
    const Result created(PQexec(conn.get(), create.c_str()));
    if (!ok(created.get())) return fail(host, "기기 역할을 만들지 못했습니다: " + sentence_of(conn.get(), created.get()));
    // role_name must be exactly the login role created above, because my_device() and
    // claim_device() find the device by session_user. uuid stays null until the device's first
    // push claims it.
    const Result added = exec(conn.get(),
                              "INSERT INTO kelmiro.device (number, role_name, kind, label) VALUES ($1::integer, $2, $3, $4)",
                              {digits, role, kind, players::tidy_name(label)});
    if (!ok(added.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), added.get()));
    const Result committed(PQexec(conn.get(), "COMMIT"));
    if (!ok(committed.get())) return fail(host, "기기를 더하지 못했습니다: " + sentence_of(conn.get(), committed.get()));

    // A socket's directory means nothing on another machine, so the printed lines then carry a
    // word for "server address" that the reader replaces by hand.
    const std::string server = PQhost(conn.get()) && PQhost(conn.get())[0] != '/' ? PQhost(conn.get()) : "서버주소";
    const std::string port = PQport(conn.get()) ? PQport(conn.get()) : "5432";
    const std::string db = PQdb(conn.get()) ? PQdb(conn.get()) : "";
    // Printed only after the commit, so nobody is handed a password for a role that does not
    // exist. The server keeps just the verifier, which makes this the one chance to read the
    // password.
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

// Lists the residents when no words follow, or changes which resident a device's player belongs
// to. Merge and split touch only resident and device_player; pushed rows carry device and player,
// not a resident, so past records follow the change at the next report.
int residents(const std::string& conninfo, const std::vector<std::string>& words, const Host& host) {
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
        // Both names come back in one row, with NULL where a number matches no resident. A word
        // that is no integer fails the cast in the server, which is why an error here is reported
        // as wrong usage.
        const Result names = exec(c,
                                  "SELECT (SELECT name FROM kelmiro.resident WHERE id = $1::integer), "
                                  "(SELECT name FROM kelmiro.resident WHERE id = $2::integer)",
                                  {words[1], words[2]});
        if (!ok(names.get())) return fail(host, sentence_of(c, names.get()), report_program::EXIT_USAGE);
        if (PQgetisnull(names.get(), 0, 0) || PQgetisnull(names.get(), 0, 1) || words[1] == words[2]) {
            return fail(host, "그런 주민이 없습니다 (두 주민 번호를 --residents 목록에서 골라 주세요).",
                        report_program::EXIT_USAGE);
        }
        // The players must move before the resident is deleted: device_player.resident_id
        // references resident, so the delete would fail while any still point at it.
        const Result moved = exec(c, "UPDATE kelmiro.device_player SET resident_id = $1::integer WHERE resident_id = $2::integer",
                                  {words[1], words[2]});
        const Result dropped = exec(c, "DELETE FROM kelmiro.resident WHERE id = $1::integer", {words[2]});
        const Result committed(PQexec(c, "COMMIT"));
        // COMMIT after a failed statement rolls back, yet its result still counts as a success for
        // ok(). The two statements before it have to be checked as well.
        if (!ok(moved.get()) || !ok(dropped.get()) || !ok(committed.get())) {
            return fail(host, "주민을 합치지 못했습니다: " + message_of(PQerrorMessage(c)));
        }
        host.out << "주민 " << words[2] << " " << PQgetvalue(names.get(), 0, 1) << "을(를) 주민 " << words[1] << " "
                 << PQgetvalue(names.get(), 0, 0) << "에 합쳤습니다: 기기의 사용자 " << PQcmdTuples(moved.get())
                 << "명을 옮겼습니다.\n" << std::flush;
        return report_program::EXIT_WRITTEN;
    }
    if (split) {
        // The device's player gets a resident of their own, under the same name.
        const Result begun(PQexec(c, "BEGIN"));
        // The row is locked until the transaction ends, so a push that renames this player or a
        // second split has to wait. Device numbers are unique and (device, player_id) is the key,
        // so either one row comes back or none.
        const Result found = exec(c,
                                  "SELECT dp.device, dp.name, dp.name_key, dp.resident_id FROM kelmiro.device_player dp "
                                  "JOIN kelmiro.device d ON d.uuid = dp.device "
                                  "WHERE d.number = $1::integer AND dp.player_id = $2::integer FOR UPDATE OF dp",
                                  {words[1], words[2]});
        if (!ok(found.get())) return fail(host, sentence_of(c, found.get()), report_program::EXIT_USAGE);
        if (PQntuples(found.get()) != 1) {
            return fail(host, "그 기기에 그런 사용자가 없습니다 (기기 번호와 사용자 번호를 --residents 목록에서 골라 주세요).",
                        report_program::EXIT_USAGE);
        }
        const std::string uuid = PQgetvalue(found.get(), 0, 0);
        const std::string name = PQgetvalue(found.get(), 0, 1);
        // The new resident shares its name_key with the old one. A later push of this player keeps
        // the new resident, since note_player finds the existing device_player row first. A
        // further device that brings the same name joins the lowest id: after splitting 9 from 4,
        // that is 4.
        const Result made = exec(c, "INSERT INTO kelmiro.resident (name, name_key) VALUES ($1, $2) RETURNING id",
                                 {name, PQgetvalue(found.get(), 0, 2)});
        if (!ok(made.get())) return fail(host, "주민을 나누지 못했습니다: " + sentence_of(c, made.get()));
        const std::string id = PQgetvalue(made.get(), 0, 0);
        const Result moved = exec(c, "UPDATE kelmiro.device_player SET resident_id = $1::integer WHERE device = $2::uuid "
                                     "AND player_id = $3::integer", {id, uuid, words[2]});
        const Result committed(PQexec(c, "COMMIT"));
        if (!ok(moved.get()) || !ok(committed.get())) {
            return fail(host, "주민을 나누지 못했습니다: " + message_of(PQerrorMessage(c)));
        }
        host.out << "기기 " << words[1] << "의 사용자 " << words[2] << " " << name << "을(를) 주민 "
                 << PQgetvalue(found.get(), 0, 3) << "에서 떼어 새 주민 " << id << "(으)로 나누었습니다.\n" << std::flush;
        return report_program::EXIT_WRITTEN;
    }

    // The left joins keep residents without a player, whose device columns are then NULL. Ordering
    // by resident id first puts each resident's rows together, which the loop below needs.
    const Result rows = exec(c,
                             "SELECT r.id, r.name, d.number, d.label, dp.player_id, dp.name FROM kelmiro.resident r "
                             "LEFT JOIN kelmiro.device_player dp ON dp.resident_id = r.id "
                             "LEFT JOIN kelmiro.device d ON d.uuid = dp.device ORDER BY r.id, d.number, dp.player_id");
    if (!ok(rows.get())) return fail(host, sentence_of(c, rows.get()));
    if (PQntuples(rows.get()) == 0) host.out << "아직 주민이 없습니다. 기기가 처음 보내면 그 사용자들이 주민이 됩니다.\n";
    std::string last;
    for (int i = 0; i < PQntuples(rows.get()); ++i) {
        const std::string id = PQgetvalue(rows.get(), i, 0);
        // One resident spans as many rows as it has players, so the heading is printed only when
        // the id changes. `last` starts empty, which no id equals.
        if (id != last) host.out << "주민 " << id << ": " << PQgetvalue(rows.get(), i, 1) << "\n";
        last = id;
        // A resident without players has only its heading.
        if (PQgetisnull(rows.get(), i, 2)) continue;
        host.out << "  기기 " << PQgetvalue(rows.get(), i, 2) << " (" << PQgetvalue(rows.get(), i, 3) << ")의 사용자 "
                 << PQgetvalue(rows.get(), i, 4) << ": " << PQgetvalue(rows.get(), i, 5) << "\n";
    }
    host.out << std::flush;
    return report_program::EXIT_WRITTEN;
}

// Sends what this computer has and the centre lacks, in one transaction: claim the device, note
// its players, compare each file with what is held, copy the rows to a temporary table, insert
// them into the real ones, commit. Every failure before the commit returns early and so adds
// nothing. Repeating a push is harmless to the counts, as rows already held are not added twice.
int push(const std::string& conninfo, const fs::path& session_dir, const Host& host) {
    if (session_dir.empty()) return fail(host, "기록 폴더를 찾을 수 없습니다.");
    // Everything local is read first: a file that cannot be read stops the push before
    // anything is sent, and nothing local is ever written but the device's UUID.
    players::PlayerStore store(session_dir);
    std::vector<LocalPlayer> local;
    for (const players::Player& p : store.load().players) local.push_back({p.id, p.name, {}, {}, {}});
    const fs::path guest_file = session_dir / session_name::file_name(session_name::GAME_KEY);
    std::error_code ec;
    // Either file alone is enough to include the guest. With the error code given, a path that
    // cannot be examined counts as not existing instead of throwing.
    if (fs::exists(guest_file, ec) || fs::exists(answer_report::answers_file_beside(guest_file), ec)) {
        local.push_back({0, std::string(GUEST_NAME), {}, {}, {}});
    }
    for (LocalPlayer& p : local) {
        const fs::path session_file =
            p.id == 0 ? guest_file : players::player_session_file(session_dir, p.id, session_name::GAME_KEY);
        const std::array<fs::path, 2> files = {session_file, answer_report::answers_file_beside(session_file)};
        const std::array<std::string_view, 2> headers = {session_rows::HEADER, answer_rows::HEADER};
        for (int kind = 0; kind < 2; ++kind) {
            bool missing = false;
            auto bytes = report_program::read_bytes(files[kind], missing);
            if (!bytes) return fail(host, "파일을 읽을 수 없어 아무것도 보내지 않았습니다: " + report_program::utf8_of(files[kind]));
            // Moved into place before the lines are cut: a short string keeps its characters
            // inside the object, so views made earlier would point into the old one.
            p.bytes[kind] = std::move(*bytes);
            p.lines[kind] = complete_lines(p.bytes[kind], headers[kind]);
            // An unfinished last line is left for a later push, when it is whole. Sent now, it
            // would be stored under the hash of a fragment.
            if (p.lines[kind].torn) {
                host.out << "아직 다 쓰이지 않은 마지막 줄은 다음에 보냅니다: " << report_program::utf8_of(files[kind]) << "\n";
            }
        }
    }
    std::string problem;
    const Conn conn = open_connection(conninfo, nullptr, problem);
    if (!conn) return fail(host, problem + "\n  이 컴퓨터의 기록은 그대로 있습니다. 다음에 다시 보내 주세요.",
                           report_program::EXIT_NO_SERVER);
    // Asked for only once the server has answered, so a first push that cannot connect leaves no
    // UUID file behind.
    const std::string uuid = device_uuid(session_dir, host);
    if (uuid.empty()) return report_program::EXIT_FAILED;
    PGconn* c = conn.get();
    // The sentence says that nothing was added, which holds because every use comes before a
    // successful commit and the return closes the connection. After a failed COPY send there is no
    // result, and null makes sentence_of take the connection's message.
    auto refused = [&](const PGresult* result) {
        return fail(host, "기관에 보내지 못했습니다 (아무것도 더하지 않았습니다): " + sentence_of(c, result));
    };

    const Result begun(PQexec(c, "BEGIN"));
    if (!ok(begun.get())) return refused(begun.get());
    // Has to come first. It binds the UUID to the role, which note_player, pushed, holds and the
    // insert policies all check, and it takes a lock held until the transaction ends, so a second
    // push of this device waits here and then counts this one's rows.
    const Result claimed = exec(c, "SELECT kelmiro.claim_device($1::uuid)", {uuid});
    if (!ok(claimed.get())) return refused(claimed.get());
    const std::string label = PQgetvalue(claimed.get(), 0, 0);
    // Players are noted even when they have no lines, and a changed name is carried over. The
    // report finds a row's resident through device_player, so this must be in place for every
    // player whose rows are sent.
    for (const LocalPlayer& p : local) {
        const Result noted = exec(c, "SELECT kelmiro.note_player($1::uuid, $2::integer, $3, $4)",
                                  {uuid, std::to_string(p.id), p.name, players::name_key(p.name)});
        if (!ok(noted.get())) return refused(noted.get());
    }

    // What the centre holds of each file already: the lines after those are new.
    std::map<std::pair<int, int>, std::pair<long long, long long>> held;  // (kind, player) -> (lines, last line_no)
    const Result counts = exec(c, "SELECT kind, player_id, lines, last_line FROM kelmiro.pushed($1::uuid)", {uuid});
    if (!ok(counts.get())) return refused(counts.get());
    // Only files with at least one row held appear, since the query groups existing rows. A file
    // missing from the map is entirely new to the centre.
    for (int i = 0; i < PQntuples(counts.get()); ++i) {
        held[{std::atoi(PQgetvalue(counts.get(), i, 0)), std::atoi(PQgetvalue(counts.get(), i, 1))}] = {
            std::atoll(PQgetvalue(counts.get(), i, 2)), std::atoll(PQgetvalue(counts.get(), i, 3))};
    }

    // Which lines of each file to send: those after what the centre holds.
    struct Group {
        // 0 for sessions, 1 for answers, and the index into LocalPlayer's arrays.
        int kind;
        std::size_t at;  // into local
        // Index of the first line to send; those before it are held already.
        std::size_t from;
        bool follows;    // the rows follow what the centre holds of the file
        // Covers the whole file, not just the part being sent, so it shares its index with the
        // file's lines. Numbering only the new lines would give a repeated line the number of its
        // earlier twin and collide with that row's key.
        std::vector<std::uint32_t> occurrence;
        // Valid only after `occurrence` is filled: with 150 lines and from = 120 it gives 30.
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
                if (count == last + 1 && count <= static_cast<long long>(lines.size())) {
                    const std::size_t i = static_cast<std::size_t>(count - 1);
                    // Asks about the last held line by hash, occurrence and position together.
                    // Since occurrence depends on the identical lines before it, it also ties the
                    // answer to what precedes that line.
                    const Result holds = exec(c, "SELECT kelmiro.holds($1::uuid, $2::integer, $3::integer, $4::bytea, "
                                                 "$5::integer, $6::integer)",
                                              {uuid, std::to_string(kind), std::to_string(p.id),
                                               "\\x" + hex_of(sha256(lines[i])), std::to_string(occurrence_of(lines, i)),
                                               std::to_string(i)});
                    if (!ok(holds.get())) return refused(holds.get());
                    g.follows = std::string_view(PQgetvalue(holds.get(), 0, 0)) == "t";
                    if (g.follows) g.from = i + 1;
                }
            }
            // Nothing was added since the last push, so the numbering and the COPY are spared for
            // this file.
            if (g.from == lines.size()) continue;
            g.occurrence = occurrences(lines);
            groups.push_back(std::move(g));
        }
    }

    if (!groups.empty()) {
        // The rows held in memory rather than spilled past the default 8 MB of temporary
        // buffers (allowed until the session's first temporary table).
        const Result buffers(PQexec(c, "SET temp_buffers = '256MB'"));
        // The column order is a contract with the COPY below, which sends fields by position and
        // not by name. ON COMMIT DROP removes the table with the transaction, so nothing has to
        // clean up after it.
        const Result table(PQexec(c, "CREATE TEMP TABLE push_rows (kind integer, player_id integer, occurrence integer, "
                                     "line_no integer, row_sha256 bytea, line bytea, follows boolean) ON COMMIT DROP"));
        if (!ok(table.get())) return refused(table.get());
        const Result copying(PQexec(c, "COPY pg_temp.push_rows FROM STDIN (FORMAT binary)"));
        if (!ok(copying.get())) return refused(copying.get());
        // COPY's binary form, sent a megabyte at a time while the next is made, so that
        // the server reads while the lines are hashed.
        constexpr std::size_t PIECE = 1 << 20;
        // The signature contains a NUL as its eleventh byte, so the length is given; without it
        // the string would end one byte early and the server would refuse the format.
        std::string piece("PGCOPY\n\377\r\n\0", 11);
        // The extra room lets a piece run past the limit by one ordinary row without reallocating,
        // as the size is tested only after a row is complete.
        piece.reserve(PIECE + 4096);
        // Flags, then the length of the header extension, both zero. Together with the signature
        // the header is 11 + 4 + 4 = 19 bytes, the same 19 that read_rows skips.
        put32(piece, 0);
        put32(piece, 0);
        auto send = [&] {
            // The connection is in blocking mode, so 1 means the data was taken over and the
            // buffer can be reused; anything else ends the push.
            const bool sent = PQputCopyData(c, piece.data(), static_cast<int>(piece.size())) == 1;
            piece.clear();
            return sent;
        };
        for (const Group& g : groups) {
            const LocalPlayer& p = local[g.at];
            const std::vector<std::string_view>& lines = p.lines[g.kind].lines;
            for (std::size_t i = g.from; i < lines.size(); ++i) {
                const Digest digest = sha256(lines[i]);
                // A row is its field count, then each field's byte length and bytes. The fixed
                // parts come to 79 bytes: 2 for the count, 4 × 8 for the integers, 4 + 32 for the
                // hash, 4 for the line's length and 4 + 1 for the flag. A line of 100 bytes thus
                // makes a row of 179.
                put16(piece, 7);
                // In the order of the temporary table's first four columns. Binary COPY converts
                // nothing, so each must be exactly the four bytes of a PostgreSQL integer.
                for (const std::uint32_t value : {std::uint32_t(g.kind), std::uint32_t(p.id), g.occurrence[i],
                                                  std::uint32_t(i)}) {
                    put32(piece, 4);
                    put32(piece, value);
                }
                put32(piece, static_cast<std::uint32_t>(digest.size()));
                piece.append(reinterpret_cast<const char*>(digest.data()), digest.size());
                put32(piece, static_cast<std::uint32_t>(lines[i].size()));
                piece.append(lines[i]);
                // A boolean is a single byte, 1 or 0.
                put32(piece, 1);
                piece += char(g.follows);
                if (piece.size() >= PIECE && !send()) return refused(nullptr);
            }
        }
        // A field count of -1 marks the end of the data. It goes out with whatever the last piece
        // still holds, before COPY itself is ended.
        put16(piece, 0xffff);
        if (!send() || PQputCopyEnd(c, nullptr) != 1) return refused(nullptr);
        // How the COPY ended is known only from this result, since rows the server refuses do not
        // show while sending. The results must then be read until null, or libpq would not accept
        // the next statement on this connection.
        const Result copied(PQgetResult(c));
        if (!ok(copied.get())) return refused(copied.get());
        while (PGresult* rest = PQgetResult(c)) PQclear(rest);
        // One statement inserts the following rows of all players of a kind, so it is skipped when
        // no group of that kind has any.
        for (int kind = 0; kind < 2; ++kind) {
            long long sent = 0;
            for (const Group& g : groups) sent += g.kind == kind && g.follows ? g.rows() : 0;
            if (sent == 0) continue;
            const Result inserted = exec(c, INSERT_NEW_SQL[kind], {uuid});
            if (!ok(inserted.get())) return refused(inserted.get());
            // Every row or none: the statement fails on a row that the centre holds.
            for (const Group& g : groups) {
                if (g.kind == kind && g.follows) local[g.at].added[kind] = g.rows();
            }
        }
        // Files that did not follow are inserted one by one, and the server's count gives what was
        // really new: a file of 150 lines, 120 of them held under the same keys, reports 30.
        for (const Group& g : groups) {
            if (g.follows) continue;
            const Result inserted = exec(c, INSERT_ANY_SQL[g.kind], {uuid, std::to_string(local[g.at].id)});
            if (!ok(inserted.get())) return refused(inserted.get());
            local[g.at].added[g.kind] = std::atoll(PQcmdTuples(inserted.get()));
        }
    }
    // Only here do the rows become visible to others, and the device's lock is released. The
    // summary is printed after this succeeds, so it never counts rows that were rolled back.
    const Result committed(PQexec(c, "COMMIT"));
    if (!ok(committed.get())) return refused(committed.get());

    std::array<long long, 2> total = {0, 0};
    host.out << where_of(c) << "에 기기 " << label << "의 기록을 보냈습니다.\n";
    for (const LocalPlayer& p : local) {
        host.out << "  " << p.name << ": 새 " << KIND_WORDS[0] << " " << p.added[0] << "줄, 새 " << KIND_WORDS[1] << " "
                 << p.added[1] << "줄\n";
        total[0] += p.added[0];
        total[1] += p.added[1];
    }
    host.out << "모두 새 " << KIND_WORDS[0] << " " << total[0] << "줄, 새 " << KIND_WORDS[1] << " " << total[1]
             << "줄을 더했습니다. 이 컴퓨터의 파일은 그대로입니다.\n" << std::flush;
    return report_program::EXIT_WRITTEN;
}

namespace {

// Whose a device's local player is: (device's UUID as its 16 bytes, player) -> (resident, device number).
using Owners = std::map<std::pair<std::string, std::uint32_t>, std::pair<std::uint32_t, std::uint32_t>>;

// One table's rows for the report, as COPY's binary form streams them.
struct TableRows {
    struct Row {
        // Compared as a whole, left to right, which makes it the sort key as it stands.
        std::array<std::uint32_t, 4> order;  // resident, device, player, line
        // An offset and not a pointer, because `lines` is reallocated as it grows.
        std::size_t at;                      // into `lines`
        std::uint32_t size;
    };
    std::vector<Row> rows;
    std::string lines;
    // read_rows reports through this and not to the host, because two calls run at once on
    // separate threads; the caller reads it after both have ended.
    std::string problem;  // empty when every row came
};

// The rows of the players in `owners`, each with its owner, read while the server still
// sends; then sorted into the order of the devices' own files.
void read_rows(PGconn* c, const char* sql, const Owners& owners, TableRows& out) {
    // Touches only its own connection and `out`, and only reads `owners`, so two calls may run
    // side by side as long as each has a connection and a TableRows of its own.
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
    // A positive result is the length of a message that libpq allocated and that must be freed
    // each time; -1 means the stream has ended, -2 that it failed. With 0 as the last argument the
    // call waits for data.
    while ((got = PQgetCopyData(c, &message, 0)) > 0) {
        pending.append(message, static_cast<std::size_t>(got));
        PQfreemem(message);
        std::size_t at = 0;
        if (header) {
            // The header is skipped only once all 19 bytes are here; until then the bytes gather
            // in `pending`.
            if (pending.size() < 19) continue;
            at = 19;  // signature, flags, extension length (zero)
            header = false;
        }
        // Whole rows: a field count of 4, then each field's length and bytes.
        while (!broken && pending.size() - at >= 2) {
            const auto* b = reinterpret_cast<const unsigned char*>(pending.data() + at);
            const int fields = b[0] << 8 | b[1];
            // The trailer has no fields after its count, so it must be recognised before any field
            // is parsed.
            if (fields == 0xffff) {
                at += 2;
                break;
            }
            std::size_t p = at + 2;
            std::array<std::string_view, 4> field;
            bool whole = true;
            for (std::string_view& f : field) {
                // The first test guarantees four bytes for be32 and keeps the second subtraction
                // from wrapping below zero. A row that is cut short leaves `at` at its beginning,
                // and it is parsed again from there when more has arrived.
                if (pending.size() - p < 4 || pending.size() - p - 4 < be32(pending.data() + p)) {
                    whole = false;
                    break;
                }
                f = std::string_view(pending).substr(p + 4, be32(pending.data() + p));
                p += 4 + f.size();
            }
            if (!whole) break;
            // Checked before the values are used: a UUID is 16 bytes and an integer 4, and be32
            // reads four bytes whatever the field's length.
            broken = fields != 4 || field[0].size() != 16 || field[1].size() != 4 || field[2].size() != 4;
            if (broken) break;
            const std::uint32_t player = be32(field[1].data());
            if (const auto who = owners.find({std::string(field[0]), player}); who != owners.end()) {
                // The offset is taken before the line is appended, so the order of these two
                // statements matters. Rows of a player that `owners` does not know are passed
                // over.
                out.rows.push_back({{who->second.first, who->second.second, player, be32(field[2].data())},
                                    out.lines.size(), static_cast<std::uint32_t>(field[3].size())});
                out.lines.append(field[3]);
            }
            at = p;
        }
        // Drops what was consumed and keeps the start of an unfinished row. The views in `field`
        // point into `pending` and are dead from here on.
        pending.erase(0, at);
        if (broken) break;
    }
    // The outcome of the COPY comes as a result after its data. An error in the middle of the
    // stream also ends the loop, so rows that arrived are not proof that all did.
    const Result done(PQgetResult(c));
    if (got == -2 || broken || PQresultStatus(done.get()) != PGRES_COMMAND_OK) {
        out.problem = broken ? "COPY의 자료를 읽을 수 없습니다" : sentence_of(c, done.get());
        return;
    }
    // The SQL asks for no order, so the server may send rows in any. Comparing the arrays puts
    // resident first, then device, player and line: {4, 1, 0, 7} comes before {4, 2, 0, 0}.
    std::sort(out.rows.begin(), out.rows.end(),
              [](const TableRows::Row& x, const TableRows::Row& y) { return x.order < y.order; });
}

}  // namespace

// Builds one report per resident from the rows of all that resident's devices. `status` is set on
// every path: with nullopt it holds the failure's code, and an empty vector is a success.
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
    // Reports the reason, sets `status` and yields nullopt, so each failing step below is a single
    // return.
    auto unread = [&](const std::string& why) {
        status = fail(host, "기관의 기록을 읽지 못했습니다: " + why);
        return std::nullopt;
    };
    // The exported snapshot can be taken up only while this transaction is open, so the first
    // connection must not commit before the second has imported it. REPEATABLE READ keeps every
    // later query on that one view, whatever devices push meanwhile.
    const Result begun(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    const Result snapshot(PQexec(c, "SELECT pg_export_snapshot()"));
    if (!ok(snapshot.get())) return unread(sentence_of(c, snapshot.get()));
    const Result second_begun(PQexec(conns[1].get(), "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    // SET TRANSACTION SNAPSHOT takes no parameter: the server's own snapshot name, quoted by libpq.
    const char* name = PQgetvalue(snapshot.get(), 0, 0);
    char* quoted = PQescapeLiteral(conns[1].get(), name, std::strlen(name));
    if (!quoted) return unread(message_of(PQerrorMessage(conns[1].get())));
    // Must be the first thing the second transaction does after BEGIN: PostgreSQL refuses to set a
    // snapshot once a query has run.
    const Result shared(PQexec(conns[1].get(), (std::string("SET TRANSACTION SNAPSHOT ") + quoted).c_str()));
    PQfreemem(quoted);
    if (!ok(shared.get())) return unread(sentence_of(conns[1].get(), shared.get()));

    // Residents without players are left out, such as those whose players were all moved by a
    // split. The order by id becomes the order of the reports.
    const Result people = exec(c,
                               "SELECT r.id, r.name FROM kelmiro.resident r WHERE EXISTS "
                               "(SELECT FROM kelmiro.device_player dp WHERE dp.resident_id = r.id) ORDER BY r.id");
    if (!ok(people.get())) return unread(sentence_of(c, people.get()));
    std::map<std::uint32_t, std::size_t> place;  // resident id -> index
    std::vector<report_view::PlayerReport> reports;
    for (int i = 0; i < PQntuples(people.get()); ++i) {
        // The index is taken before the report is added, so the first resident maps to 0.
        place[static_cast<std::uint32_t>(std::atol(PQgetvalue(people.get(), i, 0)))] = reports.size();
        reports.push_back({PQgetvalue(people.get(), i, 1), ""});
    }
    // Asked for in binary so that the device comes as the same 16 raw bytes that COPY's binary
    // form carries; as text the keys in read_rows would never match.
    const Result players = exec(c,
                                "SELECT dp.device, dp.player_id, dp.resident_id, d.number FROM kelmiro.device_player dp "
                                "JOIN kelmiro.device d ON d.uuid = dp.device", {}, true);
    if (!ok(players.get())) return unread(sentence_of(c, players.get()));
    Owners owners;
    for (int i = 0; i < PQntuples(players.get()); ++i) {
        // The length is given because a UUID may contain zero bytes, at which a plain C string
        // would stop.
        owners[{std::string(PQgetvalue(players.get(), i, 0), 16), be32(PQgetvalue(players.get(), i, 1))}] = {
            be32(PQgetvalue(players.get(), i, 2)), be32(PQgetvalue(players.get(), i, 3))};
    }

    std::array<TableRows, 2> tables;
    // The thread needs a connection of its own, since a PGconn cannot be used by two threads at
    // once. std::cref and std::ref are needed as std::thread copies its arguments otherwise, and
    // the rows would land in a copy. `owners` is complete by now and is not changed again.
    std::thread answers(read_rows, conns[1].get(),
                        "COPY (SELECT device, player_id, line_no, line FROM kelmiro.answer) TO STDOUT (FORMAT binary)",
                        std::cref(owners), std::ref(tables[1]));
    read_rows(c, "COPY (SELECT device, player_id, line_no, line FROM kelmiro.session) TO STDOUT (FORMAT binary)", owners,
              tables[0]);
    // Until this returns, tables[1] belongs to the other thread. It also has to run before any
    // return: destroying a thread that was not joined ends the program.
    answers.join();
    for (const TableRows& t : tables) {
        if (!t.problem.empty()) return unread(t.problem);
    }

    // Each resident's rows as one file would hold them, headed as the game heads its files.
    std::vector<std::array<std::string, 2>> files(reports.size(), {std::string(session_rows::HEADER) + "\r\n",
                                                                   std::string(answer_rows::HEADER) + "\r\n"});
    // Files always carry at least their header, so an empty string cannot tell who has answers;
    // this flag does.
    std::vector<bool> has_answers(reports.size(), false);
    for (int kind = 0; kind < 2; ++kind) {
        for (const TableRows::Row& row : tables[kind].rows) {
            const auto found = place.find(row.order[0]);
            if (found == place.end()) continue;
            // Lines are joined byte for byte with nothing put between them. Because the rows are
            // sorted, each resident's text runs device by device, in the line order of each
            // player's own file.
            files[found->second][kind].append(tables[kind].lines, row.at, row.size);
            if (kind == 1) has_answers[found->second] = true;
        }
    }
    for (std::size_t i = 0; i < reports.size(); ++i) {
        reports[i].records_json = session_report::file_records_json(files[i][0], session_name::GAME_KEY, now);
        // A resident without answer rows keeps the report made from the sessions alone.
        if (has_answers[i]) {
            reports[i].records_json =
                answer_report::with_answers(std::move(reports[i].records_json), answer_report::answers_json(files[i][1]));
        }
    }
    // An empty centre is a note for the user and not a failure: the caller gets an empty vector
    // and a successful status.
    if (reports.empty()) host.err << "kelmiro-report: 기관에 아직 기록이 없습니다.\n";
    status = report_program::EXIT_WRITTEN;
    return reports;
}

}  // namespace kelmiro::centre
