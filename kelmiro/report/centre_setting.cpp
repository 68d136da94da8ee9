// See centre_setting.hpp.
#include "centre_setting.hpp"

#include <algorithm>
#include <array>
#include <ostream>
#include <system_error>

#include "files/durable_file.hpp"

namespace kelmiro::centre {

namespace fs = std::filesystem;
using report_program::EXIT_FAILED;
using report_program::EXIT_USAGE;
using report_program::EXIT_WRITTEN;

namespace {

constexpr std::string_view PASSWORD_KEY = "password";

std::string shown(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// postgresql://user:secret@host/db?password=secret
bool uri_holds_password(std::string_view rest) {
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos) return true;
    const auto query = rest.find('?');
    if (query == std::string_view::npos) return false;
    std::string_view params = rest.substr(query + 1);
    while (!params.empty()) {
        const auto end = params.find('&');
        const std::string_view param = params.substr(0, end);
        if (param.starts_with(PASSWORD_KEY) && param.substr(PASSWORD_KEY.size()).starts_with('=')) return true;
        if (end == std::string_view::npos) break;
        params.remove_prefix(end + 1);
    }
    return false;
}

const char* REFUSED_PASSWORD =
    "kelmiro-report: 연결 문자열에 암호(password=)가 있어 쓰지 않습니다. 이 설정은 암호를 지키지 않는 "
    "보통 파일입니다. 암호는 보내는 계정에서 kelmiro-report --keep-password 로 한 번 맡겨 두세요.\n";

}  // namespace

bool holds_password(std::string_view conninfo) {
    for (const std::string_view scheme : std::array<std::string_view, 2>{"postgresql://", "postgres://"}) {
        if (conninfo.starts_with(scheme)) return uri_holds_password(conninfo.substr(scheme.size()));
    }
    // keyword = value pairs: the keyword starts the string or follows a space, and any
    // spaces may stand around the '='. A "password" inside a quoted value is refused too:
    // better a string refused than a secret kept.
    for (auto at = conninfo.find(PASSWORD_KEY); at != std::string_view::npos;
         at = conninfo.find(PASSWORD_KEY, at + 1)) {
        if (at > 0 && !is_space(conninfo[at - 1])) continue;
        auto next = at + PASSWORD_KEY.size();
        while (next < conninfo.size() && is_space(conninfo[next])) ++next;
        if (next < conninfo.size() && conninfo[next] == '=') return true;
    }
    return false;
}

int keep_setting(const std::string& conninfo, const fs::path& data_dir, const report_program::Host& host) {
    if (holds_password(conninfo)) {
        host.err << REFUSED_PASSWORD;
        return EXIT_USAGE;
    }
    if (conninfo.find_first_of("\r\n") != std::string::npos) {
        host.err << "kelmiro-report: 연결 문자열은 한 줄이어야 합니다.\n";
        return EXIT_USAGE;
    }
    if (data_dir.empty()) {
        host.err << "kelmiro-report: 설정을 둘 사용자 데이터 폴더가 없습니다 (HOME이 없습니다).\n";
        return EXIT_FAILED;
    }
    const fs::path file = data_dir / SETTING_FILE_NAME;
    std::error_code ec;
    fs::create_directories(data_dir, ec);
    std::string error;
    if (!durable_file::write_whole_file(file, conninfo + "\n", error)) {
        host.err << "kelmiro-report: 기관 연결 문자열을 저장할 수 없습니다: " << shown(file) << ": "
                 << error << "\n";
        return EXIT_FAILED;
    }
    host.out << "기관 연결 문자열을 저장했습니다: " << shown(file) << "\n"
             << "이제 kelmiro-report --push 만으로 이 기관에 보냅니다.\n"
             << std::flush;
    return EXIT_WRITTEN;
}

std::optional<std::string> kept_setting(const fs::path& data_dir, const report_program::Host& host, int& status) {
    const char* none =
        "kelmiro-report: 저장된 기관 연결 문자열이 없습니다. 먼저 kelmiro-report --centre 연결문자열 로 "
        "저장하거나, --push 뒤에 연결 문자열을 주세요.\n";
    status = EXIT_USAGE;
    if (data_dir.empty()) {
        host.err << none;
        return std::nullopt;
    }
    const fs::path file = data_dir / SETTING_FILE_NAME;
    std::string error;
    auto text = durable_file::read_whole_file(file, error);
    if (!text) {
        if (error.empty()) {
            host.err << none;
        } else {
            host.err << "kelmiro-report: 기관 연결 문자열을 읽을 수 없습니다: " << shown(file) << ": "
                     << error << "\n";
            status = EXIT_FAILED;
        }
        return std::nullopt;
    }
    // One line, as kept; an editor may have added a CR or a last line end.
    text->erase(std::min(text->find_first_of("\r\n"), text->size()));
    if (text->empty()) {
        host.err << none;
        return std::nullopt;
    }
    // A file edited by hand is held to the same rule as one kept by the program.
    if (holds_password(*text)) {
        host.err << REFUSED_PASSWORD;
        return std::nullopt;
    }
    return text;
}

}  // namespace kelmiro::centre
