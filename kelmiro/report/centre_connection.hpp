// What the centre's commands share over libpq (centre_admin.cpp, centre_push.cpp,
// centre_read.cpp): the one place that opens a connection, statements with parameters,
// the server's errors as Korean sentences, and the big-endian integers of COPY's binary form.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report_program.hpp"
#include "system/credentials.hpp"

namespace kelmiro::centre {

struct ConnFree {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Conn = std::unique_ptr<PGconn, ConnFree>;
struct ResultFree {
    void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// The SQLSTATEs that the schema's functions raise (centre_admin.cpp), each a sentence of its own.
inline constexpr std::string_view NOT_A_DEVICE = "KM001";
inline constexpr std::string_view CLAIMED_ELSEWHERE = "KM002";
inline constexpr std::string_view UUID_OF_ANOTHER = "KM003";
inline constexpr std::string_view NOT_THIS_DEVICE = "KM004";

// The server, port, database and user that a connection string names, with libpq's
// defaults for what it leaves out (PG* variables, port 5432, this account's name, the
// database named as the user, "localhost" for no host): the target a password is kept
// for. A service's file is not read here, so a `service=` string is its own target.
// Nothing, with `problem` said in Korean, when libpq cannot read the string.
std::optional<credentials::Target> target_of(const std::string& conninfo, std::string& problem);

// Every connection of the program opens here. `password`, when given, is the one to log
// in with; else the one the system's store keeps for the target (credentials.hpp: DPAPI
// on Windows, handed to libpq in memory); on Linux none is kept there and libpq finds one
// in ~/.pgpass itself or asks nothing. TLS with the server's certificate and name checked
// is the default for a server on another machine, unless the connection string names its
// own sslmode (or PGSSLMODE does). Nothing, with `problem` said in Korean, when it cannot
// connect.
Conn open_connection(const std::string& conninfo, const char* password, std::string& problem);

// libpq's message without its line end.
std::string message_of(const char* text);

// What the server said, as one Korean sentence for a state of ours, else its own words.
std::string sentence_of(PGconn* conn, const PGresult* result);

// Whether a statement did what it was sent for (a command, rows, or a COPY begun).
bool ok(const PGresult* result);

// One statement with its parameters as text; `binary` asks for the results in binary.
Result exec(PGconn* conn, const char* sql, const std::vector<std::string>& params = {}, bool binary = false);

// Where the rows went, for the sentences: the server and its database.
std::string where_of(PGconn* conn);

// "kelmiro-report: " and the sentence on host.err; `status` back.
int fail(const report_program::Host& host, const std::string& sentence, int status = report_program::EXIT_FAILED);

// Integers as COPY's binary form has them, most significant byte first.
std::uint32_t be32(const char* bytes);
void put32(std::string& out, std::uint32_t value);
void put16(std::string& out, std::uint16_t value);

}  // namespace kelmiro::centre
