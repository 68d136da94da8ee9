// What the game survives, tried for real: a session file that becomes read-only or
// whose disk fills up while the game runs, a write that fails at every byte offset of a
// row (the kernel's file-size limit cuts it short), the program killed with SIGKILL in
// the middle of its appends a thousand times, and a machine without any Korean font.
// Rows are read back with Python's csv module.
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "captured_stream.hpp"
#include "constants.hpp"
#include "files.hpp"
#include "headless_backend.hpp"
#include "language.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_font.hpp"
#include "platform_utils.hpp"
#include "widgets/screen_controls.hpp"
#include "session_logger_support.hpp"
#include "sessions/shared_session_logger.hpp"
#include "soak_checks.hpp"
#include "game_driver.hpp"
#include "ui.hpp"
#include "text/utf8.hpp"
#include "needs.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

constexpr const char* KEY = Game::SESSION_NAME;

// ---- The game while its session file fails -----------------------------------------

// One session of the game: a new game, two answers, then Esc.
void play_and_leave(TestGame& t, soak::GameWatch& watch) {
    auto step = [&](media::Key key) {
        t.key(key);
        const auto failures = watch.observe();
        ASSERT_TRUE(failures.empty()) << failures.front();
    };
    step(media::Key::Return);
    step(media::Key::Return);
    t.finish_feedback();
    step(media::Key::Right);
    step(media::Key::Return);
    t.finish_feedback();
    step(media::Key::Escape);
}

std::vector<std::vector<std::string>> session_rows(const fs::path& file) {
    return read_csv_rows(file);
}

TEST(Faults, TheGameGoesOnWhileItsSessionFileIsReadOnly) {
    TestGame t;
    soak::GameWatch watch(*t.game);
    const fs::path file = t.game->session_logger->file_path();
    play_and_leave(t, watch);
    ASSERT_TRUE(fs::exists(file));
    const std::string first = read_bytes(file);
    {
        testing_support::PermissionsHonoured honoured;
        fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        CapturedStream err(2);
        play_and_leave(t, watch);
        play_and_leave(t, watch);
        EXPECT_NE(err.text().find("cannot open " + file.string() + ": Permission denied; 2 rows kept"),
                  std::string::npos);
        EXPECT_EQ(read_bytes(file), first) << "the file is left as it was";
        EXPECT_EQ(t.game->state, State::menu) << "the game went on to its menu";
    }
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    play_and_leave(t, watch);
    const auto rows = session_rows(file);
    EXPECT_EQ(soak::check_session_rows(rows, KEY, watch.closed_sessions()), std::vector<std::string>{});
    EXPECT_EQ(rows.size(), 5u) << "the header and four sessions, in order";
}

TEST(Faults, TheGameGoesOnWhileItsDiskIsFull) {
    TempDir dir;
    const fs::path mount_point = dir.path() / "small";
    fs::create_directory(mount_point);
    testing_support::SmallTmpfs small(mount_point, 64 * 1024);
    KELMIRO_NEED(small.mounted(), "a small tmpfs of the test's own", testing_support::SmallTmpfs::needs);

    HeadlessBackend backend;
    EngineOptions options;
    options.session_dir = mount_point / "session_logs";
    Game game(backend, std::move(options));
    soak::GameWatch watch(game);
    auto press = [&](media::Key key) {
        game.handle_events({media::Event::key_down(key)});
        game.update();
        const auto failures = watch.observe();
        ASSERT_TRUE(failures.empty()) << failures.front();
    };
    auto session = [&] {
        press(media::Key::Return);
        press(media::Key::Return);
        while (game.state == State::feedback) game.update();
        press(media::Key::Escape);
    };
    session();
    const fs::path file = game.session_logger->file_path();
    testing_support::fill_file_system(mount_point);
    // Rows still fit into the file's last page for a while; play on until two could not be written.
    int failed_finishes = 0;
    for (int sessions = 0; failed_finishes < 2 && sessions < 200; ++sessions) {
        CapturedStream err(2, CapturedStream::Into::pipe);
        session();
        // The disk takes what fits of the last page (a short write), then nothing at all.
        if (err.text().find("kept to write later") != std::string::npos) ++failed_finishes;
    }
    ASSERT_EQ(failed_finishes, 2) << "the disk never filled up";
    EXPECT_EQ(game.state, State::menu) << "the game went on to its menu";
    const std::string on_full_disk = read_bytes(file);
    EXPECT_EQ(on_full_disk.substr(on_full_disk.size() - 2), "\r\n") << "a part of a row was left on the disk";

    fs::remove(mount_point / "filler");
    session();
    const auto rows = session_rows(file);
    EXPECT_EQ(soak::check_session_rows(rows, KEY, watch.closed_sessions()), std::vector<std::string>{});
    EXPECT_EQ(read_bytes(file).substr(0, on_full_disk.size()), on_full_disk);
}

// ---- A write that stops at every byte --------------------------------------------

// The kernel cuts every write at the process's file-size limit: write() returns what fit,
// or fails with EFBIG at the limit itself. The signal it would also send is ignored here.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, old_handler_);
    }
    void set(rlim_t bytes) {
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    void lift() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
    void (*old_handler_)(int) = nullptr;
};

void one_session(SessionLogger& logger, long long correct) {
    logger.start("ko");
    logger.increment("correct_actions", correct);
    logger.set_metric("score", correct);
    logger.finish("stopped");
}

TEST(Faults, AWriteCutAtEveryByteOfARowLeavesTheFileWholeAndTheRowForLater) {
    for (const bool new_file : {true, false}) {
        // The bytes one finish writes: the header and a row on a new file, a row otherwise.
        std::size_t length = 0;
        {
            TempDir probe;
            SessionLogger logger(KEY, probe.path());
            if (!new_file) one_session(logger, 1);
            const std::size_t before = new_file ? 0 : fs::file_size(logger.file_path());
            one_session(logger, 2);
            length = fs::file_size(logger.file_path()) - before;
        }
        for (std::size_t cut = 0; cut < length; ++cut) {
            SCOPED_TRACE((new_file ? "new file, cut after byte " : "existing file, cut after byte ") +
                         std::to_string(cut));
            TempDir dir;
            SessionLogger logger(KEY, dir.path());
            if (!new_file) one_session(logger, 1);
            const fs::path file = logger.file_path();
            const std::string before = new_file ? std::string() : read_bytes(file);
            {
                FileSizeLimit limit;
                limit.set(before.size() + cut);
                CapturedStream err(2, CapturedStream::Into::pipe);
                one_session(logger, 2);
                limit.lift();
                EXPECT_NE(err.text().find("1 row kept to write later"), std::string::npos) << err.text();
            }
            // A file made for the failed row stays, empty: it gets its header next time.
            EXPECT_EQ(read_bytes(file), before) << "the part that went out is taken back";
            one_session(logger, 3);
            const std::vector<soak::ExpectedRow> sessions =
                new_file ? std::vector<soak::ExpectedRow>{{"stopped", 2, 0}, {"stopped", 3, 0}}
                         : std::vector<soak::ExpectedRow>{{"stopped", 1, 0}, {"stopped", 2, 0}, {"stopped", 3, 0}};
            EXPECT_EQ(soak::check_session_file(file, KEY, sessions), std::vector<std::string>{});
            // Python's reader on a sample of the cuts: starting it costs more than the rest.
            if (cut % 16 == 0 || cut + 1 == length) {
                EXPECT_EQ(soak::check_session_rows(session_rows(file), KEY, sessions), std::vector<std::string>{});
            }
            if (HasFailure()) return;
        }
    }
}

// ---- SIGKILL in the middle of appends ----------------------------------------------

// The row numbers in a file as this game writes it: complete rows only; a torn last row
// (no CR LF yet) is counted apart. Fails the test on any complete row that is not whole.
std::vector<long long> complete_rows(const fs::path& file, int& torn) {
    const std::string text = read_bytes(file);
    std::vector<long long> numbers;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        std::vector<std::string> fields;
        std::stringstream line(text.substr(start, end - start));
        for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
        EXPECT_EQ(fields.size(), 12u) << "row at byte " << start;
        if (fields.size() == 12 && fields[0] == KEY) numbers.push_back(std::stoll(fields[11]));
    }
    if (start < text.size()) ++torn;
    return numbers;
}

// A program that appends session rows as fast as it can and says so after each one.
[[noreturn]] void append_forever(const fs::path& folder, long long first, int report) {
    SessionLogger logger(KEY, folder);
    for (long long n = first;; ++n) {
        one_session(logger, n);
        if (write(report, &n, sizeof n) != sizeof n) _exit(1);
    }
}

TEST(Faults, KilledInTheMiddleOfAppendsAThousandTimesEveryRowOnDiskIsKept) {
    TempDir dir;
    const fs::path file = dir.path() / (std::string(KEY) + "_sessions.csv");
    std::mt19937 random(20250301);
    std::set<long long> acknowledged;
    long long next = 1;
    int torn = 0;
    for (int kill_number = 0; kill_number < 1000; ++kill_number) {
        int pipe_ends[2];
        ASSERT_EQ(pipe(pipe_ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipe_ends[0]);
            append_forever(dir.path(), next, pipe_ends[1]);
        }
        close(pipe_ends[1]);
        // Let it finish none to a few rows, then kill it somewhere inside the next one.
        const int rows_first = std::uniform_int_distribution<int>(0, 2)(random);
        for (int i = 0; i < rows_first; ++i) {
            long long n = 0;
            if (read(pipe_ends[0], &n, sizeof n) != sizeof n) break;
            acknowledged.insert(n);
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        for (long long n; read(pipe_ends[0], &n, sizeof n) == sizeof n;) acknowledged.insert(n);
        close(pipe_ends[0]);

        const std::vector<long long> rows = fs::exists(file) ? complete_rows(file, torn) : std::vector<long long>{};
        for (const long long n : acknowledged)
            ASSERT_TRUE(std::binary_search(rows.begin(), rows.end(), n)) << "row " << n << " was on disk and is gone";
        ASSERT_TRUE(std::is_sorted(rows.begin(), rows.end()) &&
                    std::adjacent_find(rows.begin(), rows.end()) == rows.end())
            << "rows out of order or twice";
        if (!rows.empty()) next = rows.back() + 1;
    }
    // The next start writes its row after the last complete one, whatever a kill left.
    {
        SessionLogger logger(KEY, dir.path());
        one_session(logger, next);
    }
    const auto parsed = session_rows(file);
    ASSERT_GE(parsed.size(), acknowledged.size() + 2);
    EXPECT_EQ(parsed.front()[0], "game");
    for (std::size_t i = 1; i < parsed.size(); ++i) ASSERT_EQ(parsed[i].size(), 12u) << "row " << i;
    EXPECT_EQ(parsed.back()[11], std::to_string(next));
    std::printf("1000 kills: %zu rows acknowledged, %zu in the file, %d torn rows seen between kills\n",
                acknowledged.size(), parsed.size() - 1, torn);
}

// ---- No Korean font on the machine ---------------------------------------------------

// A backend without font files or installed fonts: only the built-in font is left.
class BuiltInFontsOnly : public HeadlessBackend {
public:
    std::unique_ptr<media::Font> open_font_file(const std::string&, int) override { return nullptr; }
    std::unique_ptr<media::Font> open_installed_font(const std::string&, int) override { return nullptr; }
};

// Starts the real program and returns its first presented frame (the menu), read from
// the BMP file that the bench's preloaded library saves at the first present.
SDL_Surface* first_frame(const fs::path& folder, const std::vector<std::string>& environment) {
    const fs::path bmp = folder / "first.bmp";
    std::string command;
    for (const std::string& assignment : environment) command += assignment + " ";
    // A sanitizer build refuses a preloaded library ahead of its runtime unless told it may.
    command += "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" ";
    command += "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KELMIRO_PROBE_BMP='" + bmp.string() +
               "' LD_PRELOAD='" KELMIRO_BINARY_DIR "/libkelmiro_first_frame_shim.so' '" KELMIRO_BINARY_DIR
               "/bin/kelmiro' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return nullptr;
    SDL_Surface* loaded = SDL_LoadBMP(bmp.c_str());
    if (loaded == nullptr) return nullptr;
    SDL_Surface* pixels = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
    SDL_FreeSurface(loaded);
    fs::remove(bmp);
    return pixels;
}

long differing_pixels(SDL_Surface* frame, const media::PixelScreen& expected) {
    if (frame->w != expected.width() || frame->h != expected.height()) return -1;
    long count = 0;
    for (int y = 0; y < frame->h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(frame->pixels) +
                                                                 static_cast<std::size_t>(y) * frame->pitch);
        for (int x = 0; x < frame->w; ++x) count += (row[x] & 0xffffff) != expected.pixel(x, y);
    }
    return count;
}

std::u32string code_points(std::string_view text) {
    std::u32string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::Decoded decoded = utf8::decode(text, pos);
        out += decoded.code_point;
        pos += decoded.length;
    }
    return out;
}

TEST(Faults, WithoutAnyKoreanFontTheBuiltInFontShowsTheMenu) {
    if (get_font_path()) GTEST_SKIP() << "the game ships a font file, which would be used: " << *get_font_path();
    TempDir dir;
    // A fontconfig that knows no fonts at all: the installed family cannot be found.
    const fs::path config = dir.path() / "fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><cachedir>"
                          << (dir.path() / "cache").string() << "</cachedir></fontconfig>\n";

    SDL_Surface* bare = first_frame(dir.path(), {"FONTCONFIG_FILE='" + config.string() + "'"});
    SDL_Surface* usual = first_frame(dir.path(), {});
    ASSERT_NE(bare, nullptr) << "the program did not show a first frame without fonts";
    ASSERT_NE(usual, nullptr);

    // The menu as this process draws it with the built-in font, at the size the program
    // chose for the same (dummy) display.
    load_settings(media::query_display_size());
    BuiltInFontsOnly backend;
    media::SoftwareScreen expected(SCREEN_WIDTH, SCREEN_HEIGHT);
    LanguageManager language;
    UIRenderer renderer(expected, language, backend);
    expected.fill(COLORS::BACKGROUND);
    renderer.draw_menu();
    // The start screen's "설정" in its top right corner, there before any player exists.
    Controls corner;
    const int settings_width = renderer.font_small->size("설정").width + 44;
    corner.add({{SCREEN_WIDTH - 20 - settings_width, 14, settings_width, std::min(62, renderer.small_line + 18)}, "설정",
                [] {}});
    corner.draw(expected, *renderer.font_small);

    EXPECT_EQ(differing_pixels(bare, expected), 0) << "the menu without fonts is not the built-in font's menu";
    EXPECT_GT(differing_pixels(usual, expected), 1000) << "the usual menu uses the installed font, not the built-in one";
    SDL_FreeSurface(bare);
    SDL_FreeSurface(usual);

    // Every character of the menu is in the built-in font: Korean, not boxes.
    const auto font = media::SdlBackend().open_builtin_font(FONT_SIZE_MEDIUM);
    const auto& builtin = dynamic_cast<const media::SdlFont&>(*font);
    for (const std::string_view text : {language.get_subtitle(), language.get_text("press_space"),
                                        language.get_text("controls"), language.get_text("press_i"),
                                        language.get_text("paper_basis")}) {
        for (const char32_t c : code_points(text))
            if (c > 0x7f) {
                EXPECT_TRUE(builtin.has_glyph(c)) << "U+" << std::hex << static_cast<unsigned>(c);
            }
    }
}

}  // namespace
}  // namespace kelmiro
