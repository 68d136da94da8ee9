// Platform names, the start-up environment, resource and font-file paths, and pointer
// positions of mouse and finger events on the desktop and in the browser.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "media/pixel_screen.hpp"
#include "platform_utils.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using media::Event;
using media::Point;
using media::Size;

// Matching goes by the start of the identifier: "linux2" still becomes Linux, while "cygwin" only
// contains "win" and comes back unchanged, as do unknown identifiers and the empty one. "darwin"
// also contains "win", so a plain substring search would misname it.
TEST(Platform, NamesByIdentifierPrefix) {
    const std::pair<const char*, const char*> cases[] = {
        {"win32", "Windows"}, {"windows", "Windows"},       {"darwin", "macOS"},
        {"linux", "Linux"},   {"linux2", "Linux"},          {"emscripten", "emscripten"},
        {"cygwin", "cygwin"}, {"freebsd13", "freebsd13"},   {"", ""},
    };
    for (const auto& [identifier, name] : cases) EXPECT_EQ(platform_name_for(identifier), name) << identifier;
}

// The expected values are those of Linux, so this test has to be built and run there.
TEST(Platform, ThisBuildIsLinux) {
    EXPECT_EQ(get_platform(), "Linux");
    EXPECT_TRUE(is_linux());
    EXPECT_FALSE(is_windows());
    EXPECT_FALSE(is_macos());
    EXPECT_EQ(get_font_name(), "notosanscjkkr");
}

// Restores SDL_AUDIODRIVER as the test found it.
class AudioDriverVariable : public ::testing::Test {
protected:
    // The value is copied into a string because the pointer from getenv may stop being valid once
    // a test calls setenv or unsetenv.
    void SetUp() override {
        if (const char* value = std::getenv("SDL_AUDIODRIVER")) saved_ = value;
    }
    // Runs after a failed expectation too. The environment belongs to the whole process, so a
    // value such as "alsa" left behind would reach later tests.
    void TearDown() override {
        if (saved_)
            setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        else
            unsetenv("SDL_AUDIODRIVER");
    }
    // An optional keeps an unset variable apart from one set to the empty string, which the two
    // tests below must tell apart.
    static std::optional<std::string> current() {
        const char* value = std::getenv("SDL_AUDIODRIVER");
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

private:
    // Stays empty when the variable was unset at the start, which makes TearDown unset it again.
    std::optional<std::string> saved_;
};

TEST_F(AudioDriverVariable, AbsentBecomesPulseaudio) {
    // The shell running the tests may have the variable set, so it is removed first.
    unsetenv("SDL_AUDIODRIVER");
    setup_display_environment();
    EXPECT_EQ(current(), "pulseaudio");
}

TEST_F(AudioDriverVariable, PresentIsLeftAloneEvenWhenEmpty) {
    // The empty string is the edge case: presence decides, not content, so a check for an empty
    // value would wrongly put "pulseaudio" here.
    for (const char* value : {"alsa", ""}) {
        setenv("SDL_AUDIODRIVER", value, 1);
        setup_display_environment();
        EXPECT_EQ(current(), value);
    }
}

TEST(Resources, BaseIsTheGameDirectoryAndPathsAreJoinedUnchecked) {
    // Bound by reference, not copied, so that the address can be compared with that of a second
    // call below.
    const fs::path& base = resource_base_dir();
    EXPECT_TRUE(base.is_absolute());
    // Compares the directories themselves rather than their spelling, so links or ".." in either
    // path do not matter. Both must exist.
    EXPECT_TRUE(fs::equivalent(base, fs::path(KELMIRO_SOURCE_DIR) / "kelmiro"));
    EXPECT_EQ(&resource_base_dir(), &base) << "one path for the life of the process";
    EXPECT_EQ(get_resource_path("assets/icons/none.png"), base / "assets" / "icons" / "none.png");
    // A path was returned although no file is there, so callers have to check for existence
    // themselves.
    EXPECT_FALSE(fs::exists(get_resource_path("assets/icons/none.png")));
}

class FontPath : public ::testing::Test {
protected:
    void touch(const fs::path& relative) {
        fs::create_directories((dir_ / relative).parent_path());
        // The temporary stream is closed at the end of this statement, so the file is on disk when
        // touch returns.
        std::ofstream(dir_ / relative) << "x";
    }
    // Must stay declared before dir_, which is initialised from it; members are initialised in
    // declaration order.
    TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(FontPath, CandidatesInOrder) {
    const fs::path first = fs::path("assets") / "fonts" / "malgun.ttf";
    // Paths in both fields are relative to dir_; an empty expected means that no font may be
    // found.
    struct Case {
        std::vector<fs::path> files;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {{first, "malgun.ttf", "NotoSansKR-VF.ttf"}, first},
        {{"malgun.ttf", "NotoSansKR-VF.ttf"}, fs::path("malgun.ttf")},
        {{"NotoSansKR-VF.ttf"}, fs::path("NotoSansKR-VF.ttf")},
        {{first, "NotoSansKR-VF.ttf"}, first},
        // Only the first name is looked for under assets/fonts.
        {{fs::path("assets") / "fonts" / "NotoSansKR-VF.ttf"}, std::nullopt},
        {{fs::path("assets") / "malgun.ttf", fs::path("fonts") / "malgun.ttf"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Files of the previous case would decide this one: the first case's
        // assets/fonts/malgun.ttf would win in all later ones. The directory itself goes too, so
        // it is created again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& f : c.files) touch(f);
        const auto found = get_font_path(dir_);
        // In the else branch the message is evaluated only on failure, when found does hold a
        // path, so dereferencing it there is valid.
        if (c.expected)
            EXPECT_EQ(found, dir_ / *c.expected);
        else
            EXPECT_EQ(found, std::nullopt) << found->string();
    }
}

// Files appear in rising order of preference, so each step changes the answer and a remembered
// result would fail. Removing malgun.ttf must bring back the lower choice.
TEST_F(FontPath, AsksTheFileSystemOnEveryCall) {
    EXPECT_EQ(get_font_path(dir_), std::nullopt);
    touch("NotoSansKR-VF.ttf");
    EXPECT_EQ(get_font_path(dir_), dir_ / "NotoSansKR-VF.ttf");
    touch("malgun.ttf");
    EXPECT_EQ(get_font_path(dir_), dir_ / "malgun.ttf");
    fs::remove(dir_ / "malgun.ttf");
    EXPECT_EQ(get_font_path(dir_), dir_ / "NotoSansKR-VF.ttf");
}

TEST(Clamp, HoldsValueWithinBounds) {
    EXPECT_EQ(_clamp(-0.5, 0.0, 1.0), 0.0);
    EXPECT_EQ(_clamp(0.25, 0.0, 1.0), 0.25);
    EXPECT_EQ(_clamp(1.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(_clamp(7.0, 0.0, 1.0), 1.0);
    EXPECT_EQ(_clamp(5.0, 2.0, 3.0), 3.0);
}

// The canvas shown at half size, 100 px from the left and 50 px from the top.
CanvasMetrics half_size_canvas() {
    CanvasMetrics m;
    m.left = 100;
    m.top = 50;
    // Half of kScreen in both directions, so one css pixel in the canvas is two screen pixels.
    m.width = 720;
    m.height = 450;
    return m;
}

constexpr Size kScreen{1440, 900};

TEST(ClientToScreen, MapsIntoTheCanvasAndClampsOutside) {
    const auto m = half_size_canvas();
    // (460 - 100) / 720 is 0.5 of the width, giving 720; (275 - 50) / 450 is 0.5 of the height,
    // giving 450.
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 460, 275), (Point{720, 450}));
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 40, 275), (Point{0, 450}));
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 100, 50), (Point{0, 0}));
    // The far corner is fraction 1.0 and gives 1440, one past the last column 1439, so a result is
    // not always a valid pixel index.
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 820, 500), (Point{1440, 900}));
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 5000, -5000), (Point{1440, 0}));
    // Truncated, not rounded: 1.8 css px into the canvas are 3.6 screen pixels, 0.4 are 0.8.
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 101.8, 50.4), (Point{3, 0}));
    // The screen's own size, not the layout size, scales the result.
    EXPECT_EQ(_map_web_client_to_screen(m, Size{800, 600}, 460, 275), (Point{400, 300}));
}

TEST(ClientToScreen, RefusesWithoutAUsableCanvasBox) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*change)(CanvasMetrics&);
    };
    const Case cases[] = {
        {"zero width", [](CanvasMetrics& m) { m.width = 0; }},
        {"zero height", [](CanvasMetrics& m) { m.height = 0; }},
        {"no width", [](CanvasMetrics& m) { m.width.reset(); }},
        {"no height", [](CanvasMetrics& m) { m.height.reset(); }},
        {"no left", [](CanvasMetrics& m) { m.left.reset(); }},
        {"no top", [](CanvasMetrics& m) { m.top.reset(); }},
    };
    for (const Case& c : cases) {
        // A fresh box for each case, so exactly one field is unusable at a time.
        CanvasMetrics m = half_size_canvas();
        c.change(m);
        EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 460, 275), std::nullopt) << c.what;
    }
    EXPECT_EQ(_map_web_client_to_screen(std::nullopt, kScreen, 460, 275), std::nullopt);
    // A left edge at 0 is a real position, not an absent one.
    CanvasMetrics at_origin = half_size_canvas();
    // With the edges at 0, 360 / 720 and 225 / 450 are both 0.5, the middle of the screen.
    at_origin.left = 0;
    at_origin.top = 0;
    EXPECT_EQ(_map_web_client_to_screen(at_origin, kScreen, 360, 225), (Point{720, 450}));
}

// NaN compares false with every bound, so clamping cannot be relied on to catch it, and converting
// it to an integer is undefined. It is tried as a pointer coordinate and as a canvas edge.
TEST(ClientToScreen, NotANumberGivesNoPosition) {
    CanvasMetrics m = half_size_canvas();
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, std::nan(""), 275), std::nullopt);
    m.left = std::nan("");
    EXPECT_EQ(_map_web_client_to_screen(m, kScreen, 460, 275), std::nullopt);
}

TEST(TouchPos, MouseBringsItsOwnPositionInBothBuilds) {
    const Event press = Event::mouse_down(1234, 56);
    CanvasMetrics page = half_size_canvas();
    // This page position would map to (720, 450), so getting (1234, 56) below shows that the mouse
    // event's own position is used.
    page.clientX = 460;
    page.clientY = 275;
    EXPECT_EQ(get_touch_pos(press, kScreen, std::nullopt, false), (Point{1234, 56}));
    EXPECT_EQ(get_touch_pos(press, kScreen, page, true), (Point{1234, 56}));
    // Outside the screen too: the hit test simply finds nothing there.
    EXPECT_EQ(get_touch_pos(Event::mouse_down(-3, 5000), kScreen, std::nullopt, false), (Point{-3, 5000}));
}

TEST(TouchPos, FingerOnTheDesktopClampsAndScales) {
    struct Case {
        double nx, ny;
        Point expected;
    };
    // Fractions are clamped to 0..1, scaled, then truncated: 0.9999 * 1440 is 1439.856 and gives
    // 1439, 0.0011 * 900 is 0.99 and gives 0.
    const Case cases[] = {
        {0.5, 0.5, {720, 450}},
        {0.0, 0.0, {0, 0}},
        // The far edges map one pixel past the last column and row.
        {1.0, 1.0, {1440, 900}},
        {1.7, 2.0, {1440, 900}},
        {-0.2, -1.0, {0, 0}},
        {0.9999, 0.0011, {1439, 0}},
        {0.25, 0.75, {360, 675}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(get_touch_pos(Event::finger_down(c.nx, c.ny), kScreen, std::nullopt, false), c.expected)
            << c.nx << ", " << c.ny;
    // The desktop ignores any page metrics.
    CanvasMetrics page = half_size_canvas();
    // Used as in the browser, this position would clamp to (0, 0), so the expected centre proves
    // that it is ignored.
    page.clientX = 0;
    page.clientY = 0;
    EXPECT_EQ(get_touch_pos(Event::finger_down(0.5, 0.5), kScreen, page, false), (Point{720, 450}));
}

TEST(TouchPos, EventsWithoutAPositionGiveNone) {
    CanvasMetrics page = half_size_canvas();
    page.clientX = 460;
    page.clientY = 275;
    // The page holds a usable pointer position, yet these events must not borrow it; the event
    // type is decided first.
    for (const Event& e : {Event::quit(), Event::key_down(media::Key::Space), Event::wheel(1), Event{}}) {
        EXPECT_EQ(get_touch_pos(e, kScreen, std::nullopt, false), std::nullopt);
        EXPECT_EQ(get_touch_pos(e, kScreen, page, true), std::nullopt);
    }
}

TEST(TouchPos, BrowserRulesForAFinger) {
    // The viewport is four times the canvas. The finger's fractions are of the canvas:
    // (0.3, 0.2) is (432, 180) whatever the viewport, never (0.3, 0.2) of the viewport.
    const auto with = [](auto change) {
        CanvasMetrics m = half_size_canvas();
        // If the fractions were taken of this viewport, the finger at (0.3, 0.2) would be at
        // client (300, 120) and map to (400, 140), not (432, 180).
        m.viewportWidth = 1000;
        m.viewportHeight = 600;
        // Runs last so that a case can overwrite or reset the viewport values as well.
        change(m);
        return m;
    };
    struct Case {
        const char* what;
        std::optional<CanvasMetrics> metrics;
        Point expected;
    };
    // The client position counts only when both coordinates are present and the canvas box is
    // usable; otherwise the finger's fractions apply. Client (0, 0) lies left of and above the
    // canvas and clamps to (0, 0), which differs from the fallback and so shows that 0 counts as
    // present.
    const Case cases[] = {
        {"last pointer position wins", with([](CanvasMetrics& m) { m.clientX = 460; m.clientY = 275; }), {720, 450}},
        {"clientX and clientY 0 are present", with([](CanvasMetrics& m) { m.clientX = 0; m.clientY = 0; }), {0, 0}},
        {"clientX without clientY: the canvas fractions", with([](CanvasMetrics& m) { m.clientX = 460; }), {432, 180}},
        {"clientY without clientX: the canvas fractions", with([](CanvasMetrics& m) { m.clientY = 275; }), {432, 180}},
        {"no client position: the canvas fractions", with([](CanvasMetrics&) {}), {432, 180}},
        {"width 0 disables both browser rules",
         with([](CanvasMetrics& m) { m.width = 0; m.clientX = 460; m.clientY = 275; }), {432, 180}},
        {"no top disables both browser rules",
         with([](CanvasMetrics& m) { m.top.reset(); m.clientX = 460; m.clientY = 275; }), {432, 180}},
        {"viewport width 0", with([](CanvasMetrics& m) { m.viewportWidth = 0; }), {432, 180}},
        {"no viewport height", with([](CanvasMetrics& m) { m.viewportHeight.reset(); }), {432, 180}},
        {"no metrics object", std::nullopt, {432, 180}},
    };
    const Event finger = Event::finger_down(0.3, 0.2);
    for (const Case& c : cases) EXPECT_EQ(get_touch_pos(finger, kScreen, c.metrics, true), c.expected) << c.what;
}

TEST(TouchPos, ScreenOverloadUsesTheScreensCurrentSize) {
    // A size unlike kScreen, so the expected (500, 500) can only come from this screen: 0.5 * 1000
    // and 1.0 * 500.
    media::SoftwareScreen resized(1000, 500);
    EXPECT_EQ(get_touch_pos(Event::finger_down(0.5, 1.0), resized), (Point{500, 500}));
    EXPECT_EQ(get_touch_pos(Event::mouse_down(7, 8), resized), (Point{7, 8}));
    EXPECT_EQ(get_touch_pos(Event::wheel(-1), resized), std::nullopt);
    EXPECT_EQ(_get_web_canvas_metrics(), std::nullopt) << "the desktop build has no page";
}

}  // namespace
}  // namespace kelmiro
