/*
 * Starts helper programs and a private Xvfb for tests. The constructor tries display numbers until
 * a server's socket appears, and only then sets pid_ and display_, so the destructor stops just a
 * server that came up.
 */
#include "x_server.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

extern char** environ;

namespace kelmiro {

namespace fs = std::filesystem;

bool on_path(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

pid_t spawn(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    // The pointers refer into words, which outlives the spawn call.
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

XServer::XServer() {
    if (!on_path("Xvfb")) return;
    // Seeding with the process id lets test processes running side by side start from different
    // numbers, between 150 and 349.
    std::mt19937 random(static_cast<unsigned>(getpid()));
    for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
        const int number = 150 + static_cast<int>(random() % 200);
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (fs::exists("/tmp/.X" + std::to_string(number) + "-lock") || fs::exists(socket)) continue;
        const pid_t pid =
            spawn({"Xvfb", ":" + std::to_string(number), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"});
        if (pid <= 0) return;
        // Waits at most 200 times 50 ms, ten seconds, and less if the server exits early: waitpid
        // returns 0 only while it still runs.
        for (int wait = 0; wait < 200 && !fs::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (fs::exists(socket) && waitpid(pid, nullptr, WNOHANG) == 0) {
            pid_ = pid;
            display_ = ":" + std::to_string(number);
        } else {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
}

XServer::~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Reaps the child, so no zombie stays behind.
    waitpid(pid_, nullptr, 0);
}

}  // namespace kelmiro
