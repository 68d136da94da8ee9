// Keeps a centre password as the report program does, for test_pgpass_libpq.py: the
// password read from standard input, never from the command line.
//   save_centre_password HOST PORT DBNAME USER
// Exits 0 when kept, 1 with the reason on standard error, 2 on a wrong call.
#include <iostream>
#include <string>

#include "system/credentials.hpp"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: save_centre_password HOST PORT DBNAME USER\n";
        return 2;
    }
    std::string password;
    std::getline(std::cin, password);
    std::string error;
    if (!kelmiro::credentials::save_password({argv[1], argv[2], argv[3], argv[4]}, password, &error)) {
        std::cerr << error << '\n';
        return 1;
    }
    return 0;
}
