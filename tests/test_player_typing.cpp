// A name typed for real into the desktop's own text field: the game's window on an X
// server of its own (Xvfb, SDL's X11 driver), the keys and clicks sent by xdotool as a
// person's would arrive, Hangul included, and the list file read back.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "constants.hpp"
#include "files.hpp"
#include "game.hpp"
#include "game_driver.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "players/player_screens.hpp"
#include "temp_dir.hpp"
#include "x_server.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using Page = PlayerScreens::Page;

class PlayerTyping : public ::testing::Test {
protected:
    // One X server for the suite.
    static void SetUpTestSuite() {
        if (!on_path("xdotool")) return;
        server_ = std::make_unique<XServer>();
        setenv("DISPLAY", server_->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(on_path("Xvfb") && on_path("xdotool")) << "Xvfb and xdotool are needed (Debian: xvfb, xdotool)";
        ASSERT_FALSE(server_->display().empty()) << "no X server could be started";
        fs::create_directories(players::players_dir(session_dir()));
        std::ofstream(players::list_file(session_dir()), std::ios::binary) << "id,name\r\n1,Lee\r\n";
        game = std::make_unique<Game>(backend, scene_options(session_dir()));
        attach_player_screens(*game);
        layer = game->find_extension<PlayerScreens>();
        ASSERT_NE(layer, nullptr);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(backend.window(), &info)) << SDL_GetError();
        window_ = std::to_string(static_cast<unsigned long>(info.info.x11.window));
        frames(10);
        xdotool({"windowfocus", window_});
        frames(10);
    }

    fs::path session_dir() const { return dir.path() / "session_logs"; }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            play_frame(*game);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Runs xdotool while the game keeps taking its events, as the real frame loop does,
    // then a few frames more for the last of them.
    void xdotool(const std::vector<std::string>& arguments) {
        std::vector<std::string> words{"xdotool"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        const pid_t pid = spawn(words);
        ASSERT_GT(pid, 0);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "xdotool hung";
            frames(1);
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "xdotool failed";
        frames(15);
    }
    void click(const std::string& label) {
        for (const Control& c : layer->controls().items())
            if (c.label == label) {
                const media::Point at = c.rect.center();
                xdotool({"mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y), "click", "1"});
                return;
            }
        FAIL() << "no control " << label;
    }

    TempDir dir;
    media::SdlBackend backend;
    std::unique_ptr<Game> game;
    PlayerScreens* layer = nullptr;
    std::string window_;
    static inline std::unique_ptr<XServer> server_;
};

TEST_F(PlayerTyping, AHangulNameTypedIntoTheFieldBecomesTheNewPlayer) {
    ASSERT_EQ(layer->page(), Page::chooser);
    click(PlayerScreens::NEW_PLAYER);
    ASSERT_EQ(layer->page(), Page::name_entry);

    // A bad name first: its sentence shows and the list stays as it was.
    xdotool({"type", "--delay", "60", "a/b"});
    EXPECT_EQ(layer->field().text(), "a/b");
    xdotool({"key", "Return"});
    EXPECT_EQ(layer->problem(), "이름에 / 기호는 쓸 수 없습니다.");
    EXPECT_EQ(read_bytes(players::list_file(session_dir())), "id,name\r\n1,Lee\r\n");
    xdotool({"key", "--delay", "60", "BackSpace", "BackSpace", "BackSpace"});
    EXPECT_EQ(layer->field().text(), "");
    EXPECT_EQ(layer->problem(), "");

    // xdotool types a character missing from the keyboard map by mapping a spare key to
    // it for a moment; a client that reads the key after the map was put back sees
    // nothing. Under load that loses a character now and then, which is xdotool's race,
    // not the field's: the field is cleared and the name typed again, at most twice more.
    for (int attempt = 0; attempt < 3 && layer->field().text() != "김영희 ab"; ++attempt) {
        for (std::size_t i = 0; !layer->field().text().empty() && i < 20; ++i) xdotool({"key", "BackSpace"});
        xdotool({"type", "--delay", "60", "김영희 ab"});
    }
    EXPECT_EQ(layer->field().text(), "김영희 ab");
    xdotool({"key", "Return"});
    EXPECT_EQ(layer->page(), Page::game);
    ASSERT_TRUE(layer->current().has_value());
    EXPECT_EQ(layer->current()->name, "김영희 ab");
    EXPECT_EQ(read_bytes(players::list_file(session_dir())), "id,name\r\n1,Lee\r\n2,김영희 ab\r\n");
    EXPECT_EQ(game->session_logger->log_dir, fs::absolute(players::player_dir(session_dir(), 2)));
}

}  // namespace
}  // namespace kelmiro
