// A client of the centre's database as the Windows report program connects: the password
// read from standard input, kept with DPAPI, read back in memory and handed to libpq, never
// put into the connection string, the command line or the environment. It asks `SELECT 1`
// and prints the answer. Used by test_centre_libpq.py under Wine.
//   centre_client HOST PORT DBNAME USER SSLMODE [SSLROOTCERT]
// Exits 0 with the answer on standard output, 1 with libpq's message on standard error
// when the server refuses or cannot be reached, 2 on a wrong call or a password not kept.
#include <libpq-fe.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "system/credentials.hpp"

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::cerr << "usage: centre_client HOST PORT DBNAME USER SSLMODE [SSLROOTCERT]\n";
        return 2;
    }
    const kelmiro::credentials::Target target{argv[1], argv[2], argv[3], argv[4]};
    std::string password;
    std::getline(std::cin, password);
    std::string error;
    if (!kelmiro::credentials::save_password(target, password, &error)) {
        std::cerr << "not kept: " << error << '\n';
        return 2;
    }
    const auto kept = kelmiro::credentials::saved_password(target);
    if (!kept) {
        std::cerr << "the kept password cannot be read back\n";
        return 2;
    }
    std::vector<const char*> keys = {"host", "port", "dbname", "user", "password", "sslmode", "connect_timeout"};
    std::vector<const char*> values = {argv[1], argv[2], argv[3], argv[4], kept->c_str(), argv[5], "10"};
    if (argc == 7) {
        keys.push_back("sslrootcert");
        values.push_back(argv[6]);
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    const std::unique_ptr<PGconn, decltype(&PQfinish)> connection(PQconnectdbParams(keys.data(), values.data(), 0),
                                                                  &PQfinish);
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        std::cerr << PQerrorMessage(connection.get());
        return 1;
    }
    const std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(connection.get(), "SELECT 1"), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQntuples(result.get()) != 1) {
        std::cerr << PQerrorMessage(connection.get());
        return 1;
    }
    const char* tls = PQsslInUse(connection.get()) ? PQsslAttribute(connection.get(), "protocol") : "none";
    std::cout << PQgetvalue(result.get(), 0, 0) << ' ' << (tls != nullptr ? tls : "none") << '\n';
    return 0;
}
