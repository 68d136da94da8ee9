// Fills the report template in one pass: what goes in is never searched for markers again.
#include "report_html.hpp"

#include <utility>

#include "text/json_text.hpp"
#include "sessions/session_report.hpp"

namespace kelmiro::report_view {

namespace {

// Fills the template with the style, the script and the records, which the report_page overloads
// hand over as one JSON text. The loop looks for the marker nearest to `at`, copies the template
// up to it, appends its part and goes on behind the marker, so the markers may stand in any order.
// `data` must outlive the loop, since `parts` only views it.
std::string filled(std::string_view data_json) {
    const std::string data = session_report::script_safe(data_json);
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
            // A marker that is not found gives npos, which is never less than `next`, so it drops
            // out by itself.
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

}  // namespace

std::string report_page(const std::vector<PlayerReport>& players) {
    if (players.size() == 1 && players.front().name.empty()) return filled(players.front().records_json);
    // {"players": [{"name": "...", "records": {...}}, ...]}: the records go in as they are.
    std::size_t size = 32;
    // Only an estimate: the doubled name leaves room for escapes, and 32 covers the 27 characters
    // of keys, quotes and separators around each player.
    for (const PlayerReport& player : players) size += player.name.size() * 2 + player.records_json.size() + 32;
    std::string data;
    data.reserve(size);
    data += "{\"players\": [";
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i) data += ", ";
        data += "{\"name\": ";
        // json_string_text brings the quotes; none are added here.
        data += json_string_text(players[i].name);
        data += ", \"records\": ";
        data += players[i].records_json;
        data += '}';
    }
    data += "]}";
    return filled(data);
}

std::string report_page(std::string_view records_json) {
    return filled(records_json);
}

}  // namespace kelmiro::report_view
