// Fills the report template in one pass: what goes in is never searched for markers again.
#include "report_html.hpp"

#include <utility>

#include "session_report.hpp"

namespace kelmiro::report_view {

std::string report_page(std::string_view records_json) {
    const std::string data = session_report::script_safe(records_json);
    const std::pair<std::string_view, std::string_view> parts[] = {
        {"@KELMIRO_REPORT_CSS@", STYLE}, {"@KELMIRO_REPORT_DATA@", data}, {"@KELMIRO_REPORT_JS@", SCRIPT}};
    std::string page;
    page.reserve(TEMPLATE.size() + STYLE.size() + SCRIPT.size() + data.size());
    std::size_t at = 0;
    while (at < TEMPLATE.size()) {
        std::size_t next = std::string_view::npos;
        const std::pair<std::string_view, std::string_view>* found = nullptr;
        for (const auto& part : parts) {
            const std::size_t pos = TEMPLATE.find(part.first, at);
            if (pos < next) next = pos, found = &part;
        }
        if (!found) {
            page.append(TEMPLATE.substr(at));
            break;
        }
        page.append(TEMPLATE.substr(at, next - at));
        page.append(found->second);
        at = next + found->first.size();
    }
    return page;
}

}  // namespace kelmiro::report_view
