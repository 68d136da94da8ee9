// The self-contained report page of the desktop program: the view's template, style and
// script (built into the program) with the session records as data. Plain C++: no SDL,
// no browser, no file calls.
#pragma once

#include <string>
#include <string_view>

namespace kelmiro::report_view {

// The view's files, as they are in kelmiro/report (made at build time).
extern const std::string_view TEMPLATE;
extern const std::string_view STYLE;
extern const std::string_view SCRIPT;

// The whole page: TEMPLATE with STYLE, SCRIPT and `records_json` (see session_report.hpp)
// put in at their places; the data made safe for its <script> block.
std::string report_page(std::string_view records_json);

}  // namespace kelmiro::report_view
