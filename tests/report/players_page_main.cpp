// Writes the report page of several players, as the desktop program does for every
// player's file, so that the browser test reads the overview and each player's part:
//   players_page OUT NOW NAME=SESSION_FILE...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "game.hpp"
#include "report_html.hpp"
#include "sessions/session_report.hpp"

int main(int argc, char** argv) {
    using namespace kelmiro;
    if (argc < 3) {
        std::cerr << "usage: players_page OUT NOW NAME=SESSION_FILE...\n";
        return 2;
    }
    std::vector<report_view::PlayerReport> players;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::size_t equals = arg.find('=');
        if (equals == std::string::npos) return 2;
        std::ifstream in(arg.substr(equals + 1), std::ios::binary);
        if (!in) return 1;
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        players.push_back({arg.substr(0, equals), session_report::file_records_json(bytes, Game::SESSION_NAME, argv[2])});
    }
    const std::string page = report_view::report_page(players);
    std::ofstream out(argv[1], std::ios::binary);
    return out.write(page.data(), static_cast<std::streamsize>(page.size())) ? 0 : 1;
}
