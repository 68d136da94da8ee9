// See centre_connection.hpp.
#include "centre_connection.hpp"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "centre_lines.hpp"

namespace kelmiro::centre {

// libpq ends its messages with a newline, which would break the sentences they are put into. Only
// the end is trimmed, so a message of several lines keeps its inner breaks; NULL becomes an empty
// string.
std::string message_of(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

namespace {

// libpq allocates the option array as a whole, so it has to go back through PQconninfoFree and not
// delete.
struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ConnOptions = std::unique_ptr<PQconninfoOption, OptionsFree>;

// The array ends at an entry whose keyword is NULL. An unset option, an unknown keyword and a NULL
// array all give an empty string, so callers test only for emptiness.
std::string value_of(const PQconninfoOption* options, std::string_view keyword) {
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (o->keyword == keyword) return o->val ? o->val : "";
    }
    return {};
}

}  // namespace

// Works out, without connecting, which host, port, database and user a connection string means:
// first what the string names, then libpq's defaults, which include the PG* environment variables.
// The result is the key under which passwords are stored and looked up.
std::optional<credentials::Target> target_of(const std::string& conninfo, std::string& problem) {
    char* error = nullptr;
    const ConnOptions given(PQconninfoParse(conninfo.c_str(), &error));
    if (!given) {
        // The error text belongs to libpq, so it is copied into the sentence before it is freed.
        problem = "연결 문자열을 읽을 수 없습니다: " + message_of(error);
        PQfreemem(error);
        return std::nullopt;
    }
    const ConnOptions defaults(PQconndefaults());
    auto resolved = [&](std::string_view keyword) {
        std::string value = value_of(given.get(), keyword);
        return value.empty() ? value_of(defaults.get(), keyword) : value;
    };
    credentials::Target target{resolved("host"), resolved("port"), resolved("dbname"), resolved("user")};
    // As libpq picks the name it looks a password up under.
    if (target.host.empty()) target.host = resolved("hostaddr");
    if (target.host.empty()) target.host = "localhost";
    if (target.dbname.empty()) target.dbname = target.user;
    return target;
}

// Opens a connection with the given password, or with the stored one when password is null. On
// failure it returns null and leaves a sentence in problem.
Conn open_connection(const std::string& conninfo, const char* password, std::string& problem) {
    std::optional<std::string> kept;
    if (!password) {
        if (const auto target = target_of(conninfo, problem)) kept = credentials::saved_password(*target);
        // password now points into kept, which must stay alive and unchanged until
        // PQconnectdbParams has returned.
        if (kept) password = kept->c_str();
    }
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (!options) {
        problem = "연결 문자열을 읽을 수 없습니다: " + message_of(error);
        PQfreemem(error);
        return nullptr;
    }
    // PQconninfoParse reports only what the string itself names, so settings from the environment
    // have to be asked for separately.
    bool sslmode_named = std::getenv("PGSSLMODE") != nullptr;
    bool service = std::getenv("PGSERVICE") != nullptr;
    std::string hosts;
    std::string addresses;
    for (const PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val) continue;
        const std::string_view key = o->keyword;
        if (key == "sslmode") sslmode_named = true;
        if (key == "service") service = true;
        if (key == "host") hosts = o->val;
        if (key == "hostaddr") addresses = o->val;
    }
    PQconninfoFree(options);
    // The address counts only when no host is named, and the environment only when the string
    // gives neither.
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
    // libpq's default mode, prefer, falls back to an unencrypted connection; verify-full demands
    // TLS with a certificate that matches the host.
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
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 1 makes libpq expand the dbname value as a connection string; with 0 the whole
    // string would be taken for a database's name.
    Conn conn(PQconnectdbParams(keys.data(), values.data(), 1));
    if (kept) std::fill(kept->begin(), kept->end(), '\0');
    // A null connection means that memory ran out; other failures return an object with a bad
    // status, which holds the message.
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK) {
        problem = "기관 서버에 연결할 수 없습니다: " + message_of(conn ? PQerrorMessage(conn.get()) : "out of memory");
        return nullptr;
    }
    return conn;
}

// Chooses by SQLSTATE, because the server's message text changes with its language setting.
// Without a result, the connection's own message is used.
std::string sentence_of(PGconn* conn, const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const std::string_view code = state ? state : "";
    if (code == NOT_A_DEVICE) return "이 연결의 역할은 기관에 등록된 기기가 아닙니다. --add-device 로 더한 기기의 역할로 보내 주세요.";
    if (code == CLAIMED_ELSEWHERE) return "이 기기 역할은 이미 다른 기기가 쓰고 있습니다. 이 기기에는 새 역할을 --add-device 로 만들어 주세요.";
    if (code == UUID_OF_ANOTHER) return "이 기기는 이미 다른 역할로 기관에 보내고 있습니다. 그 역할로 보내 주세요.";
    if (code == NOT_THIS_DEVICE) return "다른 기기의 기록은 보낼 수 없습니다.";
    if (code == "42501") return "이 역할에는 그 일을 할 권한이 없습니다: " + message_of(PQresultErrorMessage(result));
    return message_of(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
}

bool ok(const PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    // COPY_IN counts as success: it is the answer to a COPY FROM STDIN that is ready for data.
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN;
}

// Parameters travel as text with no types given, so the server infers them, and statements cast
// where needed, as in $1::integer. binary changes only the format of the results.
Result exec(PGconn* conn, const char* sql, const std::vector<std::string>& params, bool binary) {
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    return Result(PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr,
                               binary ? 1 : 0));
}

std::string where_of(PGconn* conn) {
    const std::string host = PQhost(conn) ? PQhost(conn) : "";
    const std::string place = host.empty() || host.front() == '/' ? "이 컴퓨터" : host;
    return place + "의 데이터베이스 " + (PQdb(conn) ? PQdb(conn) : "");
}

std::uint32_t be32(const char* bytes) {
    // Unsigned bytes keep values from 128 up from turning negative before the shift. The bytes 00
    // 00 01 02 give 258; the caller must supply four.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

void put32(std::string& out, std::uint32_t value) {
    // One append: a push writes five of these for each of hundreds of thousands of rows.
    const char bytes[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    out.append(bytes, sizeof bytes);
}

void put16(std::string& out, std::uint16_t value) {
    out += char(value >> 8);
    out += char(value);
}

// Returns the status it was given, so a command can report and leave in one statement.
int fail(const report_program::Host& host, const std::string& sentence, int status) {
    host.err << "kelmiro-report: " << sentence << "\n";
    return status;
}

}  // namespace kelmiro::centre
