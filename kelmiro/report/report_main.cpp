// kelmiro-report: turns the session file into one self-contained HTML page for
// caregivers and opens it in the default browser. Desktop (POSIX) only; the page itself
// is the view shared with the browser build.
//   kelmiro-report [--out FILE] [--no-open] [--now YYYY-MM-DDTHH:MM:SS] [SESSION_FILE]
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "game.hpp"
#include "install_layout.hpp"
#include "report_html.hpp"
#include "session_report.hpp"
#include "shared_session_logger.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const char* USAGE =
    "사용법: kelmiro-report [--out 파일] [--no-open] [--now YYYY-MM-DDTHH:MM:SS] [세션 파일]\n"
    "  세션 파일이 없으면 게임이 기록을 쓰는 곳의 파일을 읽습니다.\n"
    "  --out 파일   보고서를 쓸 곳 (기본: 사용자 데이터 폴더의 kelmiro_report.html)\n"
    "  --no-open    보고서를 브라우저로 열지 않습니다\n"
    "  --now 시각   '지금'으로 삼을 현지 시각 (기본: 이 컴퓨터의 현재 시각)\n";

struct Options {
    std::optional<fs::path> session_file;
    std::optional<fs::path> out;
    bool open = true;
    std::string now;
};

// YYYY-MM-DDTHH:MM:SS, the form of the session file's own times.
bool is_local_time(std::string_view text) {
    constexpr std::string_view FORM = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != FORM.size()) return false;
    for (std::size_t i = 0; i < FORM.size(); ++i) {
        if (FORM[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != FORM[i]) return false;
    }
    return true;
}

// Nothing when the arguments are not understood; the caller prints the usage.
std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-open") {
            options.open = false;
        } else if (arg == "--out" && i + 1 < argc) {
            options.out = fs::path(argv[++i]);
        } else if (arg == "--now" && i + 1 < argc && is_local_time(argv[i + 1])) {
            options.now = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && !options.session_file) {
            options.session_file = fs::path(arg);
        } else {
            return std::nullopt;
        }
    }
    return options;
}

std::string local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// The file's bytes; an empty text when there is no file; nothing when it cannot be read.
std::optional<std::string> read_session_file(const fs::path& path, bool& missing) {
    std::error_code ec;
    missing = !fs::exists(path, ec) && !ec;
    if (missing) return std::string();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(bytes).str();
}

// Written beside its place first and moved over it, so that a page open in a browser is
// never seen half written.
bool write_page(const fs::path& out, const std::string& page, std::string& error) {
    std::error_code ec;
    if (out.has_parent_path()) fs::create_directories(out.parent_path(), ec);
    const fs::path temporary = fs::path(out).concat(".part");
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file || !file.write(page.data(), static_cast<std::streamsize>(page.size())) || !file.flush()) {
            error = std::strerror(errno);
            file.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, out, ec);
    if (ec) {
        error = ec.message();
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// xdg-open run directly (no shell between), waited for; true when it says it opened.
bool open_in_browser(const fs::path& page) {
    std::string program = "xdg-open";
    std::string target = page.string();
    std::vector<char*> args = {program.data(), target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelmiro;
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::cerr << USAGE;
        return 2;
    }
    const fs::path session_file = fs::absolute(options->session_file.value_or(
        default_session_dir() / (std::string(Game::SESSION_NAME) + "_sessions.csv")));
    bool missing = false;
    const auto bytes = read_session_file(session_file, missing);
    if (!bytes) {
        std::cerr << "kelmiro-report: 세션 파일을 읽을 수 없습니다: " << session_file.string() << "\n";
        return 1;
    }
    if (missing) std::cerr << "kelmiro-report: 세션 파일이 아직 없습니다: " << session_file.string() << "\n";

    const auto records = session_report::read_records(*bytes, Game::SESSION_NAME);
    const std::string now = options->now.empty() ? local_now() : options->now;
    const std::string page = report_view::report_page(session_report::records_json(records, now));

    const fs::path out = fs::absolute(options->out.value_or(user_data_dir() / "kelmiro_report.html"));
    std::string error;
    if (!write_page(out, page, error)) {
        std::cerr << "kelmiro-report: 보고서를 쓸 수 없습니다: " << out.string() << ": " << error << "\n";
        return 1;
    }
    std::cout << "보고서를 썼습니다: " << out.string() << "\n";
    if (options->open && !open_in_browser(out)) {
        std::cerr << "kelmiro-report: 브라우저로 열지 못했습니다. 위 파일을 직접 열어 주세요.\n";
        return 3;
    }
    return 0;
}
