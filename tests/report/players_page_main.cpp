// Writes the report page of several players, as the desktop program does for every
// player's file (with the answers file beside it, when there is one), so that the browser test reads the overview and each player's part:
//   players_page OUT NOW NAME=SESSION_FILE...
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "files.hpp"
#include "game.hpp"
#include "report_html.hpp"
#include "sessions/answer_report.hpp"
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
        const std::filesystem::path file = arg.substr(equals + 1);
        if (!std::filesystem::is_regular_file(file)) return 1;
        std::string records = session_report::file_records_json(read_bytes(file), Game::SESSION_NAME, argv[2]);
        const std::filesystem::path answers = answer_report::answers_file_beside(file);
        if (std::filesystem::is_regular_file(answers))
            records = answer_report::with_answers(std::move(records), answer_report::answers_json(read_bytes(answers)));
        players.push_back({arg.substr(0, equals), std::move(records)});
    }
    const std::string page = report_view::report_page(players);
    std::ofstream out(argv[1], std::ios::binary);
    return out.write(page.data(), static_cast<std::streamsize>(page.size())) ? 0 : 1;
}
