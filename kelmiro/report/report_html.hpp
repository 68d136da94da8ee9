// The self-contained report page of the desktop program: the view's template, style and
// script (built into the program) with the session records as data, for one player or
// several. Plain C++: no SDL, no browser, no file calls.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelmiro::report_view {

// The view's files, as they are in kelmiro/report (made at build time).
extern const std::string_view TEMPLATE;
extern const std::string_view STYLE;
extern const std::string_view SCRIPT;

// One player's part of the page: the name as the players' list holds it (empty for the
// one file of a game without players) and the records JSON of that player's session file
// (see session_report.hpp).
struct PlayerReport {
    std::string name;
    std::string records_json;
};

// The whole page: TEMPLATE with STYLE, SCRIPT and the data put in at their places, the
// data made safe for its <script> block. One unnamed player gives the single report; more
// players, or a named one, give an overview of them first and then each one's report, each
// starting on a new printed page.
std::string report_page(const std::vector<PlayerReport>& players);

// The single report of one unnamed player.
std::string report_page(std::string_view records_json);

}  // namespace kelmiro::report_view
