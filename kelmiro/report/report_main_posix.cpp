// kelmiro-report on Linux: the arguments as they come (UTF-8 already), the page handed
// to xdg-open, a password read from a terminal with its echo off. The program itself is
// report_program.
//   kelmiro-report [--out FILE] [--no-open] [--now YYYY-MM-DDTHH:MM:SS] [--player NAME] [SESSION_FILE]
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "report_program.hpp"

extern char** environ;

namespace {

// xdg-open run directly (no shell between), waited for; true when it says it opened.
bool open_in_browser(const std::filesystem::path& page) {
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

// A line from a pipe as it comes; from a terminal after the prompt, not echoed.
std::optional<std::string> read_password(const std::string& prompt) {
    termios shown{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        termios hidden = shown;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::cerr << prompt << std::flush;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        std::cerr << "\n" << std::flush;
    }
    if (!got) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kelmiro::report_program;
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return run(args, Host{std::cout, std::cerr, open_in_browser, read_password});
}
