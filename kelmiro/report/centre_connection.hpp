// What the centre's commands share over libpq (centre_admin.cpp, centre_push.cpp,
// centre_read.cpp): the one place that opens a connection, statements with parameters,
// the server's errors as Korean sentences, and the big-endian integers of COPY's binary form.
#pragma once

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report_program.hpp"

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

// Every connection of the program opens here, so that a password kept by the system's
// own store can be handed in as `password` (never written to a file by us); without it,
// libpq finds one in ~/.pgpass or asks nothing. TLS with the server's certificate and
// name checked is the default for a server on another machine, unless the connection
// string names its own sslmode (or PGSSLMODE does). Nothing, with `problem` said in
// Korean, when it cannot connect.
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
