// The program's entry: the banner, the clean-up however the game ends, and the real
// program started as a process, stopped by a signal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "entry.hpp"
#include "game.hpp"
#include "headless_backend.hpp"
#include "python.hpp"
#include "records/answer_log.hpp"
#include "temp_dir.hpp"

// Checks run_desktop twice over: in process on a headless backend, and as the built program in a
// child process. In process, EntryRun queues input events, lets the entry build and run a real
// Game, and keeps what is needed to judge the run afterwards: both output streams, the session
// file and the backend's shutdown count. For the child, start_program hands back a pid and a pipe,
// drain collects what was printed, and the test sends a signal and reaps the process. BANNER is
// the exact expected output in both halves.
extern char** environ;

namespace kelmiro {
namespace {

// Compared byte for byte, final newline included. Its size also tells the real-program test when
// the whole banner has arrived.
const std::string BANNER = std::string(60, '=') + "\nKelmiro\n물건값을 더하고 거스름돈이 얼마인지 골라 보세요.\n" +
                           std::string(60, '=') + "\n현재 플랫폼: Linux\n";

TEST(Banner, FiveLinesEndingWithThePlatform) {
    std::ostringstream out;
    print_banner(out);
    EXPECT_EQ(out.str(), BANNER);
}

// Runs the entry with a game on the headless backend whose session files go to a temporary folder.
struct EntryRun {
    // Declared first and so destroyed last, after everything that may still refer to the folder.
    TempDir logs;
    HeadlessBackend backend;
    std::ostringstream out, err;
    // Filled in while the game is being made, because the game then belongs to run_desktop and
    // cannot be asked once the run is over.
    std::filesystem::path session_file;

    // Returns the exit code of a whole run. The events are queued before the entry starts, so they
    // must end the game themselves, by a quit or by something that throws. prepare sees the
    // finished game before its first frame, which is the place to attach an extension or redirect
    // a log.
    int run(const std::vector<media::Event>& events, std::function<void(Game&)> prepare = {}) {
        backend.queue(events);
        return run_desktop(
            backend,
            [&](media::Backend& b) {
                EngineOptions options;
                options.session_dir = logs.path();
                auto game = std::make_unique<Game>(b, std::move(options));
                // A copy taken before prepare runs, so a prepare that changes the log folder does
                // not change this path.
                session_file = game->session_logger->file_path();
                if (prepare) prepare(*game);
                return game;
            },
            out, err);
    }
    // The second column of each session row, in file order. at() throws on a row that is too short
    // instead of reading past it.
    std::vector<std::string> statuses() const {
        std::vector<std::string> result;
        for (const auto& row : read_session_rows(session_file)) result.push_back(row.at(1));
        return result;
    }
};

TEST(DesktopEntry, NormalQuitEndsWithZeroAndNothingButTheBanner) {
    struct Case {
        std::vector<media::Event> events;
        std::vector<std::string> rows;
        const char* what;
    };
    using media::Event;
    using media::Key;
    // The first Return starts a game and the second answers its first question. Quitting on the
    // menu must therefore leave no row, and quitting after that answer exactly one "stopped" row.
    const std::vector<Case> cases = {
        {{Event::quit()}, {}, "quit on the menu"},
        {{Event::key_down(Key::Return), Event::key_down(Key::Return), Event::quit()}, {"stopped"}, "quit in a level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntryRun entry;
        EXPECT_EQ(entry.run(c.events), 0);
        EXPECT_EQ(entry.out.str(), BANNER);
        EXPECT_EQ(entry.err.str(), "");
        EXPECT_EQ(entry.statuses(), c.rows);  // the clean-up's close added no second row
        // A lower bound, so shutting down more than once is accepted.
        EXPECT_GE(entry.backend.shutdowns, 1);
    }
}

struct ThrowingFrame : Extension {
    void on_play(const PlayView& play) override {
        // Waits for the feedback state, which follows an answer, so a session is already open when
        // the frame fails and there is something to close.
        if (play.state == State::feedback) throw std::runtime_error("the level manager broke");
    }
};

TEST(DesktopEntry, AnErrorInAFrameClosesTheSessionAndEndsWithOne) {
    EntryRun entry;
    // A new game, its first answer, and the frame's update throws.
    const int result = entry.run({media::Event::key_down(media::Key::Return), media::Event::key_down(media::Key::Return)},
                                 [](Game& game) { game.attach(std::make_unique<ThrowingFrame>()); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entry.out.str(), BANNER);
    // The exception's text goes to the error stream behind the program's name, while standard
    // output still holds the banner alone.
    EXPECT_EQ(entry.err.str(), "kelmiro: the level manager broke\n");
    EXPECT_EQ(entry.statuses(), std::vector<std::string>{"stopped"});
    EXPECT_GE(entry.backend.shutdowns, 1);
}

TEST(DesktopEntry, AFailedConstructionStillShutsDownAndEndsWithOne) {
    HeadlessBackend backend;
    std::ostringstream out, err;
    const int result = run_desktop(
        backend,
        [](media::Backend& b) -> std::unique_ptr<ChoiceGame> {
            // The backend is started but no game ever exists, so the single shutdown expected
            // below can only come from the entry itself.
            b.start();
            throw std::runtime_error("no window\nfor you");
        },
        out, err);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(out.str(), BANNER);
    EXPECT_EQ(err.str(), "kelmiro: no window for you\n");  // one line, whatever the message holds
    EXPECT_EQ(backend.shutdowns, 1);
}

TEST(DesktopEntry, RowsStillUnwrittenAtTheEndEndWithOne) {
    EntryRun entry;
    // A file where the folder should be: the row of the session cannot be written.
    const std::filesystem::path blocker = entry.logs.path() / "blocker";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // run. No folder can be created beneath a regular file, whatever rights the test runs with.
    std::ofstream(blocker) << "not a folder";
    const int result = entry.run({media::Event::key_down(media::Key::Return), media::Event::key_down(media::Key::Return),
                                  media::Event::quit()},
                                 [&](Game& game) { game.session_logger->log_dir = blocker / "session_logs"; });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entry.out.str(), BANNER);
    EXPECT_EQ(entry.err.str(), "kelmiro: 1 session row could not be written\n");
    EXPECT_GE(entry.backend.shutdowns, 1);
}

TEST(DesktopEntry, UnwrittenAnswerRowsAreCountedApartFromSessionRows) {
    EntryRun entry;
    const std::filesystem::path blocker = entry.logs.path() / "blocker";
    std::ofstream(blocker) << "not a folder";
    // Start, answer the first question with its first option, quit during the feedback.
    const int result = entry.run({media::Event::key_down(media::Key::Return), media::Event::key_down(media::Key::Return),
                                  media::Event::quit()},
                                 [&](Game& game) {
                                     // Both logs now fail in the same run, one row each, and the
                                     // message has to name the two kinds separately.
                                     game.session_logger->log_dir = blocker / "session_logs";
                                     attach_answer_log(game, [] { return false; });
                                 });
    // The exit code stays 1 with two rows lost; it is not a count of them.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(entry.err.str(), "kelmiro: 1 session row and 1 answer row could not be written\n");
}

// ---- The real program ---------------------------------------------------------------

struct Process {
    pid_t pid = -1;
    // The read end of the child's standard output; whoever receives the Process closes it and
    // reaps the pid.
    int out_fd = -1;
};

// Starts the program with its standard output on a pipe and with SDL's dummy drivers, so neither a
// display nor a sound device is needed. Throws when the pipe or the process cannot be made.
Process start_program(const std::filesystem::path& program) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order they were added: the write end must become
    // standard output before the original descriptors are closed. Standard error is left as
    // inherited.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);

    std::vector<std::string> env_text;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // rfind from position 0 can match only at the start, so this is a prefix test. Inherited
        // driver settings are dropped because with two entries of one name it would be unclear
        // which one the child obeys.
        if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0) env_text.push_back(entry);
    }
    env_text.push_back("SDL_VIDEODRIVER=dummy");
    env_text.push_back("SDL_AUDIODRIVER=dummy");
    std::vector<char*> env;
    // The pointers lead into the strings of env_text, so they are taken only once that vector is
    // complete; a later push_back could move the strings and leave them dangling.
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    Process p;
    // Reports failure through its return value, not through errno, and takes the path as it is
    // without searching PATH.
    const int rc = posix_spawn(&p.pid, path.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own write end, or the pipe would stay open after the child's
    // exit and drain would never see it closed.
    close(pipe_fds[1]);
    if (rc != 0) throw std::runtime_error("cannot start " + path);
    p.out_fd = pipe_fds[0];
    // Without this, a read would block while the child is silent and the deadlines of the test
    // would not be checked.
    fcntl(p.out_fd, F_SETFL, O_NONBLOCK);
    return p;
}

// Reads what arrived on the pipe into text; false once the writer has closed it.
bool drain(int fd, std::string& text) {
    char buffer[4096];
    for (;;) {
        // Repeats until the pipe is empty, so output longer than the buffer still arrives in one
        // call. A read may split a Korean character, which does no harm since the bytes are simply
        // joined again.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else {
            return n < 0;  // EAGAIN: open, nothing yet; 0: closed
        }
    }
}

TEST(RealProgram, PrintsOnlyTheBannerAndAQuitRequestEndsItWithZero) {
    const std::filesystem::path program = std::filesystem::path(KELMIRO_BINARY_DIR) / "bin" / "kelmiro";
    ASSERT_TRUE(std::filesystem::exists(program));
    // The program writes its sessions beside the shared modules; a run that plays nothing adds none.
    const std::filesystem::path sessions = default_session_dir() / (std::string(Game::SESSION_NAME) + "_sessions.csv");
    // A missing file counts as size 0, so a file newly created with content shows up as growth
    // too.
    const auto size_of = [&] { return std::filesystem::exists(sessions) ? std::filesystem::file_size(sessions) : 0; };
    const auto sessions_before = size_of();

    for (const int signal_number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(strsignal(signal_number));
        Process p = start_program(program);
        std::string out;
        using clock = std::chrono::steady_clock;
        // The banner comes once SDL runs, and with it the handler that turns the signal into a quit.
        const auto banner_deadline = clock::now() + std::chrono::seconds(10);
        // Ends when enough bytes have come, when the time is up, or when the program has closed
        // its output, for example by exiting early. The comparison below then shows which text is
        // missing.
        while (out.size() < BANNER.size() && clock::now() < banner_deadline && drain(p.out_fd, out)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(out, BANNER);
        // Let the window open and the loop run before asking it to quit.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(p.pid, signal_number);

        int status = 0;
        pid_t done = 0;
        const auto quit_deadline = clock::now() + std::chrono::seconds(2);
        // With WNOHANG, waitpid gives 0 while the child still runs and its pid once it has ended
        // and been reaped, so 0 after the loop means the deadline passed.
        while ((done = waitpid(p.pid, &status, WNOHANG)) == 0 && clock::now() < quit_deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (done == 0) {
            // SIGKILL cannot be caught, so the blocking wait after it returns and no zombie is
            // left for the next round.
            kill(p.pid, SIGKILL);
            waitpid(p.pid, &status, 0);
            ADD_FAILURE() << "the program did not end within two seconds of the signal";
        } else {
            // A process killed by the signal's default action fails here: the signal has to be
            // handled and turned into a normal exit. The exit status has meaning only after
            // WIFEXITED.
            ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        // The process is gone by now, so this picks up whatever it wrote last; comparing again
        // catches anything printed after the banner.
        drain(p.out_fd, out);
        close(p.out_fd);
        EXPECT_EQ(out, BANNER);
    }
    EXPECT_EQ(size_of(), sessions_before);
}

}  // namespace
}  // namespace kelmiro
