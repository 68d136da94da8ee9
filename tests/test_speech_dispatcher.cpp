// The Linux voice for real: a private speech-dispatcher, started in a temporary folder
// with its log at the debug level, receives what the reader asks while a real game is
// played by keys; with no service at all the game plays on and says so once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "captured_stream.hpp"
#include "files.hpp"
#include "game_driver.hpp"
#include "senses/read_aloud.hpp"
#include "senses/reading_script.hpp"
#include "needs.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using media::Key;

bool on_path(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A program run in the background for one test, stopped by its pid: asked first, then
// killed if it does not go (speech-dispatcher can take seconds to end).
class Child {
public:
    Child(const std::vector<std::string>& command, const std::vector<std::pair<std::string, std::string>>& env) {
        pid_ = fork();
        if (pid_ != 0) return;
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<char*> argv;
        for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 60; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

bool wait_for_file(const fs::path& file) {
    for (int i = 0; i < 100 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(file);
}

// A sound server with only a null sink: without one the voice module's output stalls and
// speech-dispatcher stops answering after a few messages.
class QuietSoundServer {
public:
    QuietSoundServer()
        : server_({"pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
                   "--load=module-null-sink sink_name=quiet",
                   "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket().string()},
                  {{"HOME", dir.path().string()}, {"PULSE_RUNTIME_PATH", dir.path().string()}}) {
        wait_for_file(socket());
    }
    fs::path socket() const { return dir.path() / "pulse.sock"; }
    TempDir dir;

private:
    Child server_;
};

// speech-dispatcher on a socket of its own, logging everything it is told.
class PrivateDispatcher {
public:
    explicit PrivateDispatcher(const QuietSoundServer& sound)
        : service_({"speech-dispatcher", "-s", "-l", "5", "-L", logs().string(), "-c", "unix_socket", "-S",
                    socket(), "-t", "60", "-P", (dir.path() / "pid").string()},
                   {{"PULSE_SERVER", "unix:" + sound.socket().string()}}) {
        wait_for_file(socket());
    }
    std::string socket() const { return (dir.path() / "speechd.sock").string(); }
    std::string log() const { return read_bytes(logs() / "speech-dispatcher.log"); }

    // Waits until the log holds the text after `from`: where, or npos.
    std::size_t wait_at(const std::string& text, std::size_t from = 0) const {
        for (int i = 0; i < 200; ++i) {
            const std::size_t at = log().find(text, from);
            if (at != std::string::npos) return at;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return std::string::npos;
    }
    // The same, the log's whole line holding it, or "".
    std::string wait_for(const std::string& text, std::size_t from = 0) const {
        const std::size_t at = wait_at(text, from);
        if (at == std::string::npos) return "";
        const std::string all = log();
        const std::size_t start = all.rfind('\n', at) + 1;
        return all.substr(start, all.find('\n', at) - start);
    }

    TempDir dir;

private:
    fs::path logs() const {
        fs::create_directories(dir.path() / "log");
        return dir.path() / "log";
    }
    Child service_;
};

// A log line's time, "[Sat Dec 19 03:05:19 2026 : 81075] ...", as seconds since local midnight.
double log_seconds(const std::string& line) {
    int h = 0, m = 0, s = 0, year = 0;
    long micro = 0;
    if (std::sscanf(line.c_str(), "[%*s %*s %*d %d:%d:%d %d : %ld]", &h, &m, &s, &year, &micro) != 5) return -1;
    return h * 3600.0 + m * 60.0 + s + micro / 1e6;
}

double local_seconds(Clock::time_point at) {
    const std::time_t whole = Clock::to_time_t(at);
    std::tm local{};
    localtime_r(&whole, &local);
    const double fraction =
        std::chrono::duration<double>(at - Clock::from_time_t(whole)).count();
    return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + fraction;
}

class SpeechAddress {
public:
    explicit SpeechAddress(const std::string& address) { setenv("SPEECHD_ADDRESS", address.c_str(), 1); }
    ~SpeechAddress() { unsetenv("SPEECHD_ADDRESS"); }
};

TEST(SpeechDispatcher, TheGamesRequestsReachTheServiceInOrder) {
    KELMIRO_NEED(on_path("speech-dispatcher"), "speech-dispatcher", "Debian packages speech-dispatcher, speech-dispatcher-espeak-ng");
    KELMIRO_NEED(on_path("pulseaudio"), "a sound server", "Debian package pulseaudio");
    const QuietSoundServer sound;
    ASSERT_TRUE(fs::exists(sound.socket())) << "pulseaudio did not start";
    const PrivateDispatcher service(sound);
    ASSERT_TRUE(fs::exists(service.socket())) << "speech-dispatcher did not start";
    const SpeechAddress address("unix_socket:" + service.socket());

    TestGame t;
    auto reader = std::make_shared<ReadAloud>(speech::open_system_speaker);
    reader->set_reading(true, speech::SPEED_QUICK);
    t.game->attach(read_aloud_observer(reader));
    ASSERT_NE(service.wait_for("SET SELF LANGUAGE ko"), "") << "the reader never connected";

    t.key(Key::Space);
    const Clock::time_point first_shown = Clock::now();
    const std::vector<std::string> first = question_reading(t.trial());
    const std::string first_line = service.wait_for("DATA:|" + first[0]);
    ASSERT_NE(first_line, "") << "the first question never reached speech-dispatcher";
    // Every utterance is queued, prompt first, options in display order, at the quick rate.
    std::size_t at = service.wait_at("DATA:|" + first[0]);
    for (const std::string& text : first) {
        const std::size_t next = service.wait_at("Queueing message |" + text + "|", at);
        ASSERT_NE(next, std::string::npos) << text;
        at = next;
    }
    EXPECT_NE(service.log().find("SET SELF RATE 35"), std::string::npos);

    // The feedback sentence, then the next question, which cancels what was being read.
    t.answer_by_keyboard(t.trial().correct_index);
    EXPECT_NE(service.wait_for("DATA:|맞았습니다.", at), "");
    t.finish_feedback();
    const Clock::time_point second_shown = Clock::now();
    const std::vector<std::string> second = question_reading(t.trial());
    const std::string second_line = service.wait_for("DATA:|" + second[0], at);
    ASSERT_NE(second_line, "");
    const std::size_t second_at = service.wait_at("DATA:|" + second[0], at);
    const std::string log = service.log();
    EXPECT_NE(log.rfind("CANCEL SELF", second_at), std::string::npos);

    // Leaving the level cancels too.
    t.key(Key::Escape);
    EXPECT_NE(service.wait_for("CANCEL SELF", second_at), "");

    const double first_ms = (log_seconds(first_line) - local_seconds(first_shown)) * 1000;
    const double second_ms = (log_seconds(second_line) - local_seconds(second_shown)) * 1000;
    std::printf("question shown to speech-dispatcher receiving it: first %.1f ms, next %.1f ms\n", first_ms,
                second_ms);
    RecordProperty("first_question_ms", std::to_string(first_ms));
    RecordProperty("next_question_ms", std::to_string(second_ms));
    // The reader hands a request over in the update that shows the question (its own
    // tests count updates); what is timed here also holds the service's own scheduling
    // and logging, which a busy machine stretches, so the bound only catches a request
    // held back for a reading to end or for a blocked call.
    EXPECT_LT(second_ms, 250.0) << "a request should leave at once";
}

TEST(SpeechDispatcher, WithoutTheServiceTheGamePlaysOnAndSaysSoOnce) {
    TempDir nowhere;
    const SpeechAddress address("unix_socket:" + (nowhere.path() / "absent.sock").string());
    CapturedStream err(2);

    TestGame t;
    auto reader = std::make_shared<ReadAloud>(speech::open_system_speaker);
    reader->set_reading(true, speech::SPEED_USUAL);
    t.game->attach(read_aloud_observer(reader));
    double slowest_ms = 0;
    const auto timed = [&](auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        slowest_ms = std::max(
            slowest_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    // A level and a half, by keys, asking the reader for every question and again by R.
    timed([&] { t.key(Key::Space); });
    for (int i = 0; i < 8; ++i) {
        timed([&] { t.key(Key::R); });
        timed([&] { t.answer_by_keyboard(t.trial().correct_index); });
        for (int f = 0; f < 80 && t.game->state == State::feedback; ++f) timed([&] { t.step(); });
        if (t.game->state == State::level_complete) timed([&] { t.key(Key::Space); });
    }
    EXPECT_EQ(t.game->state, State::playing);
    EXPECT_EQ(t.levels->answers.size(), 8u);
    EXPECT_LT(slowest_ms, 50) << "a frame waited for the missing service";

    for (int i = 0; i < 100 && err.so_far().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader.reset();
    t.game.reset();
    const std::string said = err.text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("reading aloud: no connection to speech-dispatcher"), std::string::npos) << said;
}

}  // namespace
}  // namespace kelmiro
