// The SDL2 desktop backend under SDL's dummy video driver: event translation of real
// queued SDL events, the window surface through resizes, surface formats, the frame
// clock's schedule, start and shut-down, the display query and picture files.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/resource.h>
#include <unistd.h>

#include "media/sdl/frame_pacer.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_screen.hpp"
#include "temp_dir.hpp"

namespace media {
namespace {

namespace fs = std::filesystem;

// Turns an event into a short text, so that whole queues can be compared as lists and a failure
// prints something readable. Only the fields that matter for the event's type are included.
std::string describe(const Event& e) {
    // Indexed by the numeric value of the key, so the names must stay in the order of the Key
    // enumeration. A key added there needs its name at the same position here, or the lookup gives
    // a wrong name or runs past the end.
    const char* keys[] = {"Unknown", "Left",   "Right",     "Up",     "Down", "Space", "Return", "KeypadEnter",
                          "Escape",  "I",      "Backspace", "Delete", "Tab",  "S",
                          "R"};
    char text[96];
    switch (e.type) {
        case Event::Type::Quit: return "quit";
        case Event::Type::KeyDown:
            return std::string("key ") + keys[static_cast<int>(e.key)] + (e.repeat ? " repeat" : "");
        case Event::Type::MouseButtonDown:
            std::snprintf(text, sizeof text, "mouse %d at %d,%d", e.button, e.x, e.y);
            return text;
        case Event::Type::FingerDown:
            std::snprintf(text, sizeof text, "finger at %.3f,%.3f", e.nx, e.ny);
            return text;
        case Event::Type::MouseWheel: return "wheel " + std::to_string(e.wheel_y);
        case Event::Type::TextInput: return "text " + e.text;
        case Event::Type::TextEditing: return "editing " + e.text + " at " + std::to_string(e.cursor);
        case Event::Type::Other: return "other";
    }
    return "?";
}

std::vector<std::string> describe_all(const std::vector<Event>& events) {
    std::vector<std::string> out;
    for (const Event& e : events) out.push_back(describe(e));
    return out;
}

// The helpers from here on start from a zeroed SDL_Event and fill in just what a test needs. Here
// that is the key symbol; the scancode and the window id stay 0.
SDL_Event key_down(SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.sym = sym;
    return e;
}

// `which` is the id of the mouse. SDL puts SDL_TOUCH_MOUSEID there for presses it makes up from
// touches, and that value is all that sets them apart from real ones.
SDL_Event mouse_down(Uint32 which, Uint8 button, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.which = which;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// SDL gives finger positions as fractions of the window, not as pixels, so 0.5 is the middle.
SDL_Event finger_down(float x, float y) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// With a flipped direction SDL reports the opposite sign for the same turn of the wheel, so y has
// to be read together with the direction.
SDL_Event wheel(int y, bool flipped) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event of_type(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Gives each test a started backend with an empty event queue. Tests push real SDL events and read
// them back through poll_events(), or draw on a window and read its surface.
class SdlBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        backend_.start();
        ASSERT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << SDL_GetError();
        // Throws away whatever starting the video system queued, since the tests compare the
        // complete list of events.
        backend_.poll_events();
    }
    void push(std::initializer_list<SDL_Event> events) {
        // Copies each event because SDL_PushEvent takes a pointer to non-const and the elements of
        // an initializer list are const. It returns 1 when the event was queued and 0 when a
        // filter dropped it, so both a drop and an error fail here.
        for (SDL_Event e : events) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Reads one pixel of the window in the surface's own format. A window must be open. The
    // surface is fetched anew on each call because a resize makes an earlier pointer invalid.
    Color surface_color(int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(backend_.window());
        // Rows are stepped by pitch in bytes, since a row may be longer than its pixels.
        const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        Uint32 value = 0;
        std::memcpy(&value, row + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
        Color c;
        SDL_GetRGB(value, s->format, &c.r, &c.g, &c.b);
        return c;
    }
    SdlBackend backend_;
};

TEST_F(SdlBackendTest, TranslatesKeysWithTheirRepeatFlag) {
    push({key_down(SDLK_LEFT), key_down(SDLK_RIGHT), key_down(SDLK_UP), key_down(SDLK_DOWN), key_down(SDLK_SPACE),
          key_down(SDLK_RETURN), key_down(SDLK_KP_ENTER), key_down(SDLK_ESCAPE), key_down(SDLK_i),
          key_down(SDLK_r), key_down(SDLK_a), key_down(SDLK_RETURN, true), key_down(SDLK_DOWN, true)});
    // The A key has no entry of its own, yet it comes through as "key Unknown" and is not dropped.
    // The two repeats at the end keep their flag, so the game can decide for itself whether a held
    // key counts.
    const std::vector<std::string> expected = {
        "key Left",   "key Right",       "key Up",     "key Down", "key Space",      "key Return",
        "key KeypadEnter", "key Escape", "key I",      "key R",       "key Unknown", "key Return repeat", "key Down repeat"};
    EXPECT_EQ(describe_all(backend_.poll_events()), expected);
}

TEST_F(SdlBackendTest, TranslatesTypedTextTheCompositionAndTheEditingKeys) {
    SDL_Event typed = of_type(SDL_TEXTINPUT);
    // SDL's text field is a fixed array of 32 bytes. This text takes 12 bytes in UTF-8 and a
    // terminator, so the copy fits; a longer sample might not.
    std::strcpy(typed.text.text, "김영희 ab");
    SDL_Event composing = of_type(SDL_TEXTEDITING);
    std::strcpy(composing.edit.text, "희");
    // The cursor counts characters, not bytes: 1 is the place after 희, which is three bytes long.
    composing.edit.start = 1;
    // Left zeroed, so its text is empty and its cursor 0. It must still arrive as an editing
    // event, for without it the game would go on showing a composition that has been given up.
    SDL_Event cancelled = of_type(SDL_TEXTEDITING);
    push({typed, composing, cancelled, key_down(SDLK_BACKSPACE), key_down(SDLK_DELETE), key_down(SDLK_TAB),
          key_down(SDLK_s)});
    const std::vector<std::string> expected = {"text 김영희 ab", "editing 희 at 1", "editing  at 0", "key Backspace",
                                               "key Delete",     "key Tab",         "key S"};
    EXPECT_EQ(describe_all(backend_.poll_events()), expected);

    // The field's place goes to the input method with the start of typing.
    backend_.open_window(640, 480, false);
    backend_.start_text_input({40, 200, 560, 80});
    EXPECT_TRUE(SDL_IsTextInputActive());
    backend_.stop_text_input();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(SdlBackendTest, OneTapIsOnePressAndRealButtonsPass) {
    // SDL follows a touch with a mouse press of its own, marked SDL_TOUCH_MOUSEID.
    push({finger_down(0.25f, 0.5f), mouse_down(SDL_TOUCH_MOUSEID, SDL_BUTTON_LEFT, 360, 450),
          mouse_down(0, SDL_BUTTON_LEFT, 10, 20), mouse_down(0, SDL_BUTTON_RIGHT, 30, 40),
          finger_down(1.25f, -0.5f)});
    const std::vector<std::string> expected = {"finger at 0.250,0.500", "mouse 1 at 10,20", "mouse 3 at 30,40",
                                               "finger at 1.250,-0.500"};
    EXPECT_EQ(describe_all(backend_.poll_events()), expected);
}

TEST_F(SdlBackendTest, WheelAwayFromTheUserIsPositive) {
    // A flipped event has its sign turned back: 2 flipped becomes -2 and -3 flipped becomes 3,
    // while the normal ones keep theirs.
    push({wheel(2, false), wheel(-1, false), wheel(2, true), wheel(-3, true)});
    const std::vector<std::string> expected = {"wheel 2", "wheel -1", "wheel -2", "wheel 3"};
    EXPECT_EQ(describe_all(backend_.poll_events()), expected);
}

TEST_F(SdlBackendTest, QuitArrivesInOrderAndTheRestIsDropped) {
    // Made from a key press with only the type changed, so the release carries the same key and
    // nothing but its type can cause it to be dropped.
    SDL_Event up = key_down(SDLK_SPACE);
    up.type = SDL_KEYUP;
    push({of_type(SDL_MOUSEMOTION), up, of_type(SDL_FINGERUP), of_type(SDL_FINGERMOTION), key_down(SDLK_SPACE),
          of_type(SDL_QUIT), key_down(SDLK_ESCAPE)});
    // Quit keeps its place between the two keys and does not end the reading of the queue: the
    // Escape behind it is still delivered.
    const std::vector<std::string> expected = {"key Space", "quit", "key Escape"};
    EXPECT_EQ(describe_all(backend_.poll_events()), expected);
    EXPECT_TRUE(backend_.poll_events().empty()) << "the queue is emptied in one call";
}

TEST_F(SdlBackendTest, WindowSurfaceHasTheRequestedSizeAndShowsWhatIsDrawn) {
    Screen& screen = backend_.open_window(640, 480, true);
    backend_.set_caption("Kelmiro");
    EXPECT_STREQ(SDL_GetWindowTitle(backend_.window()), "Kelmiro");
    EXPECT_EQ(screen.width(), 640);
    EXPECT_EQ(screen.height(), 480);
    SDL_Surface* surface = SDL_GetWindowSurface(backend_.window());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 640);
    EXPECT_EQ(surface->h, 480);
    EXPECT_TRUE(SDL_GetWindowFlags(backend_.window()) & SDL_WINDOW_RESIZABLE);

    screen.fill({252, 251, 245});
    // The rectangle covers x 600 to 639 and y 440 to 479, the bottom right corner of the window.
    // With radius 0 its corners are square, so the very last pixel must have its colour, while x
    // 599 is one pixel outside.
    screen.fill_rounded_rect({600, 440, 40, 40}, {94, 154, 88}, 0);
    screen.present();
    EXPECT_EQ(surface_color(0, 0), (Color{252, 251, 245}));
    EXPECT_EQ(surface_color(599, 479), (Color{252, 251, 245}));
    EXPECT_EQ(surface_color(639, 479), (Color{94, 154, 88}));
}

// The window's pixels are changed behind the game's back, as a window system that lost
// them would show them: an unchanged frame leaves them so, a changed one redraws only
// its part, and an expose or a restore makes the next frame whole again.
TEST_F(SdlBackendTest, OnlyChangedPartsAreDrawnUntilTheWindowIsExposed) {
    Screen& screen = backend_.open_window(64, 48, true);
    // Draws a full frame through the same calls each time; only the ring's place can differ. Two
    // calls with the same ring_x are therefore an unchanged frame, even though the background is
    // filled again.
    auto frame = [&](int ring_x) {
        screen.fill({252, 251, 245});
        screen.fill_rounded_rect({4, 4, 20, 20}, {94, 154, 88}, 4);
        screen.stroke_rounded_rect({ring_x, 28, 16, 16}, {0, 0, 200}, 4, 2);
        screen.present();
    };
    // Writes straight into the window's surface, past the screen object. The offset x * 4 needs a
    // surface of four bytes per pixel. All four bytes are the same, so the colour reads as 0x11,
    // 0x11, 0x11 in whatever order the channels lie.
    auto spoil = [&](int x, int y) {
        SDL_Surface* s = SDL_GetWindowSurface(backend_.window());
        std::memset(static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4, 0x11, 4);
    };
    const Color background{252, 251, 245}, spoilt{0x11, 0x11, 0x11};
    frame(4);
    EXPECT_EQ(surface_color(40, 30), background);
    // The two marks have different jobs: (60, 2) is touched by neither the box nor the ring, while
    // (4, 28) is the corner of the ring's first area, which has to be redrawn once the ring moves
    // away.
    spoil(60, 2);
    spoil(4, 28);
    frame(4);
    EXPECT_EQ(surface_color(60, 2), spoilt) << "an unchanged frame was drawn again";
    EXPECT_EQ(surface_color(4, 28), spoilt);
    // The ring moves from x 4..19 to x 40..55. Both areas must be redrawn, the old one to bring
    // back the background and the new one to show the ring; (41, 36) lies on its left edge, which
    // is 2 pixels wide.
    frame(40);
    EXPECT_EQ(surface_color(4, 28), background) << "the ring's old place was not redrawn";
    EXPECT_EQ(surface_color(41, 36), (Color{0, 0, 200})) << "the ring's new place was not drawn";
    EXPECT_EQ(surface_color(60, 2), spoilt) << "a part that did not change was drawn again";

    for (const Uint8 what : {SDL_WINDOWEVENT_EXPOSED, SDL_WINDOWEVENT_RESTORED}) {
        // Spoilt again for each event, because the frame drawn for the one before has repaired the
        // pixel.
        spoil(60, 2);
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        event.window.windowID = SDL_GetWindowID(backend_.window());
        push({event});
        // The window event is used up inside the backend and not handed to the game, but polling
        // is what makes the backend notice it, so it has to come before the frame.
        EXPECT_TRUE(backend_.poll_events().empty());
        // Same ring position as the last frame, so nothing in the drawing itself calls for a
        // redraw; if the mark disappears, the event caused it.
        frame(40);
        EXPECT_EQ(surface_color(60, 2), background) << "window event " << int(what) << " did not make the frame whole";
    }
}

TEST_F(SdlBackendTest, FixedWindowIsNotResizable) {
    backend_.open_window(320, 200, false);
    EXPECT_FALSE(SDL_GetWindowFlags(backend_.window()) & SDL_WINDOW_RESIZABLE);
}

TEST_F(SdlBackendTest, ResizedWindowGetsTheNewSurfaceBeforeTheNextFrame) {
    Screen& screen = backend_.open_window(640, 480, true);
    SDL_SetWindowSize(backend_.window(), 800, 600);
    // Polling is where the resize takes effect. The reference from open_window stays valid, and
    // the screen behind it reports the new size without being opened again.
    backend_.poll_events();
    EXPECT_EQ(screen.width(), 800);
    EXPECT_EQ(screen.height(), 600);
    screen.fill({206, 100, 84});
    screen.present();
    SDL_Surface* surface = SDL_GetWindowSurface(backend_.window());
    EXPECT_EQ(surface->w, 800);
    // The last pixel of the new surface lies outside the old 640 by 480, so drawing that kept to
    // the old size would not reach it.
    EXPECT_EQ(surface_color(799, 599), (Color{206, 100, 84}));
}

TEST_F(SdlBackendTest, ResizeNotYetPolledCostsOneFrameOnly) {
    Screen& screen = backend_.open_window(640, 480, true);
    SDL_SetWindowSize(backend_.window(), 700, 500);
    screen.fill({1, 2, 3});
    // The window changed size without a poll in between, so the screen finds out only while
    // presenting. The picture of this frame is not checked; what counts is that the size is right
    // afterwards and the next frame lands completely.
    screen.present();
    EXPECT_EQ(screen.width(), 700);
    screen.fill({238, 186, 88});
    screen.present();
    EXPECT_EQ(surface_color(699, 499), (Color{238, 186, 88}));
}

TEST_F(SdlBackendTest, ShutdownTwiceLeavesScreenAndFontsUsable) {
    Screen& screen = backend_.open_window(320, 200, true);
    std::unique_ptr<Font> font = backend_.open_builtin_font(30);
    // The fixture has started the backend already, so this is a second start. One shutdown must
    // still end the video system, and the second shutdown must do no harm.
    backend_.start();
    backend_.shutdown();
    backend_.shutdown();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    EXPECT_EQ(backend_.window(), nullptr);
    // The font holds SDL_ttf open by itself until it is closed.
    EXPECT_EQ(TTF_WasInit(), 1);
    const Image text = font->render("가", {0, 0, 0});
    EXPECT_GT(text.width, 0);
    font.reset();
    EXPECT_EQ(TTF_WasInit(), 0);
    // A frame drawn after the window is gone goes nowhere, harmlessly.
    screen.fill({0, 0, 0});
    screen.present();
    // The size outlives the window, so code that lays out a last frame still gets sensible
    // numbers.
    EXPECT_EQ(screen.width(), 320);
}

TEST(DisplaySize, ReadsTheDesktopModeStartingVideoWhenNeeded) {
    // The test is about video being started by the query itself, so it means something only if
    // video is off at this point.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // The dummy driver's one display mode.
    EXPECT_EQ(query_display_size(), (Size{1024, 768}));
    EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // Asked again with video already running, the other path through the query. The first call
    // left it on, which is why the test ends with SDL_Quit.
    EXPECT_EQ(query_display_size(), (Size{1024, 768}));
    SDL_Quit();
}

TEST(DisplaySize, NothingWhenVideoCannotStart) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // Copied before the variable is changed, because setenv may invalidate the text getenv
    // returned. Afterwards `before` serves only to tell a variable that was set, even to nothing,
    // from one that was not; the latter is removed again at the end.
    const std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    EXPECT_EQ(query_display_size(), std::nullopt);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    if (before)
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
    SDL_Quit();
}

struct FormatCase {
    const char* name;
    Uint32 format;
    bool direct;
    // GoogleTest finds this function by its name and prints the case with it; otherwise it would
    // show the bytes of the struct.
    friend void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }
};

class SurfaceFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SurfaceFormats, DrawnPixelsReachTheSurface) {
    // An odd width, so rows of 16-bit formats carry padding.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 7, 5, 32, GetParam().format);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    SDL_FillRect(surface, nullptr, 0);
    SurfaceScreen screen;
    screen.attach(surface);
    EXPECT_EQ(screen.draws_directly(), GetParam().direct);
    EXPECT_EQ(screen.width(), 7);
    EXPECT_EQ(screen.height(), 5);
    // Both colours use only 0 and 255 in each channel. These come back exactly even from the 5 and
    // 6 bits of RGB565, so the comparisons need no tolerance.
    screen.fill({255, 0, 255});
    screen.fill_rounded_rect({6, 4, 1, 1}, {0, 255, 0}, 0);
    // Needed before the pixels are read: where the screen does not draw directly, the picture has
    // to be brought over to the surface first.
    screen.flush();
    const auto color_at = [&](int x, int y) {
        Uint32 value = 0;
        std::memcpy(&value, static_cast<Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel,
                    surface->format->BytesPerPixel);
        Color c;
        SDL_GetRGB(value, surface->format, &c.r, &c.g, &c.b);
        return c;
    };
    EXPECT_EQ(color_at(0, 0), (Color{255, 0, 255}));
    // This pixel and the one at (6, 3) are the neighbours of the single green pixel, so a
    // rectangle one column or row too large is caught.
    EXPECT_EQ(color_at(5, 4), (Color{255, 0, 255}));
    EXPECT_EQ(color_at(6, 3), (Color{255, 0, 255}));
    EXPECT_EQ(color_at(6, 4), (Color{0, 255, 0}));
    // Detached before the surface is freed, so that the screen keeps no pointer to freed memory.
    // The fill that follows must then do without a surface, while the width stays at 7.
    screen.detach();
    SDL_FreeSurface(surface);
    screen.fill({1, 1, 1});
    EXPECT_EQ(screen.width(), 7);
}

// Only XRGB8888 is expected to be drawn on directly; ARGB8888 is not, although its colour channels
// lie in the same places. The names become part of the test names, where GoogleTest accepts only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, SurfaceFormats,
                         ::testing::Values(FormatCase{"XRGB8888", SDL_PIXELFORMAT_XRGB8888, true},
                                           FormatCase{"ARGB8888", SDL_PIXELFORMAT_ARGB8888, false},
                                           FormatCase{"XBGR8888", SDL_PIXELFORMAT_XBGR8888, false},
                                           FormatCase{"RGB565", SDL_PIXELFORMAT_RGB565, false},
                                           FormatCase{"RGB24", SDL_PIXELFORMAT_RGB24, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame loop on a simulated counter of 1000 ticks per second.
struct Loop {
    SdlFramePacer pacer{1000};
    // Starts away from zero, so a pacer that measured from zero and not from its first call would
    // give wrong waits.
    std::uint64_t now = 5000;
    // Works for `work` ticks, then waits for the clock; returns the wait.
    std::uint64_t frame(std::uint64_t work, int fps = 60) {
        // The work moves the counter before the pacer is asked, and the wait is then added in
        // full, as if the sleep were exact.
        now += work;
        const std::uint64_t wait = pacer.wait_ticks(now, fps);
        now += wait;
        return wait;
    }
};

TEST(SdlFramePacer, HoldsSixtyFramesPerSecondWithoutDrift) {
    Loop loop;
    EXPECT_EQ(loop.frame(0), 16u);  // 1000/60 = 16.67: due at 16
    EXPECT_EQ(loop.frame(5), 12u);   // due at 33
    EXPECT_EQ(loop.frame(10), 7u);   // due at 50
    // With the three frames above this makes 600. Due times are rounded from the start of the
    // schedule, not added up frame by frame: waits cut to 16 ticks each would end after 9,600
    // ticks, not 10,000.
    for (int i = 3; i < 600; ++i) loop.frame(7);
    EXPECT_EQ(loop.now, 5000u + 10 * 1000) << "600 frames take exactly ten seconds";
}

TEST(SdlFramePacer, NoDriftOnANanosecondCounter) {
    SdlFramePacer pacer(1'000'000'000);
    std::uint64_t now = 123;
    // One minute of frames. A frame is 16,666,666 2/3 ticks, so dropping the fraction each time
    // would end 2,400 ticks early.
    for (int i = 0; i < 60 * 60; ++i) now += pacer.wait_ticks(now, 60);
    EXPECT_EQ(now, 123u + 60ull * 1'000'000'000);
}

TEST(SdlFramePacer, CatchesUpASlightlyLateFrameButResyncsAfterALongStall) {
    Loop loop;
    loop.frame(0);              // due at 16
    EXPECT_EQ(loop.frame(20), 0u);  // 36, late for 33 by 3: no wait
    EXPECT_EQ(loop.now, 5036u);
    EXPECT_EQ(loop.frame(0), 14u);  // back on the schedule: due at 50
    // A frame 3 ticks late kept its schedule, but at 184 ticks late the old one is given up. The
    // next frames are due at 266 and 283, counted from 250, hence the waits of 16 and 17.
    EXPECT_EQ(loop.frame(200), 0u);  // 250, far behind 66: a new schedule starts here
    EXPECT_EQ(loop.frame(0), 16u) << "no burst of frames to catch up";
    EXPECT_EQ(loop.frame(0), 17u);
}

TEST(SdlFramePacer, ANewRateStartsANewSchedule) {
    Loop loop;
    loop.frame(0);
    // The change of rate starts a schedule at the present tick, 16. At 30 frames a second the due
    // times are 33, 66 and 100 ticks after it, which gives waits of 33, 33 and 34.
    EXPECT_EQ(loop.frame(0, 30), 33u);
    EXPECT_EQ(loop.frame(0, 30), 33u);
    EXPECT_EQ(loop.frame(0, 30), 34u);
    // A rate of 0 means no limit: no wait, and no division by it.
    EXPECT_EQ(loop.frame(3, 0), 0u);
}

TEST(FrameClock, PacesRealFramesIncludingTheirWork) {
    SdlBackend backend;
    auto clock = backend.make_clock();
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 60; ++i) {
        SDL_Delay(4);  // the frame's own work counts towards its 1/60 s
        clock->tick(60);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Sixty frames at 60 per second take one second. The bound lies slightly lower to leave room
    // for the coarseness of real timers.
    EXPECT_GE(seconds, 0.99);
    // A clock that waited a full frame after the work would need about 1.24 s.
    EXPECT_LT(seconds, 1.2);
}

// The clock sleeps once per frame: no turns of the processor given away in a loop.
TEST(FrameClock, SleepsOncePerFrame) {
    SdlBackend backend;
    auto clock = backend.make_clock();
    // Ticked once before measuring, so that starting the schedule is not counted among the 30
    // frames.
    clock->tick(60);
    rusage before{}, after{};
    // RUSAGE_THREAD, a Linux value, counts this thread alone, so the work of other threads does
    // not disturb the figure.
    getrusage(RUSAGE_THREAD, &before);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) clock->tick(60);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    getrusage(RUSAGE_THREAD, &after);
    EXPECT_GE(seconds, 0.49) << "the clock returned before its frames were due";
    // ru_nvcsw counts how often the thread gave up the processor of its own accord, as each sleep
    // does. One sleep a frame gives about 30; twice that is allowed, while a loop of short sleeps
    // or yields would go far beyond it.
    EXPECT_LE(after.ru_nvcsw - before.ru_nvcsw, 2 * 30) << "more than two wake-ups a frame";
}

class Pictures : public ::testing::Test {
protected:
    // Declared before dir_, which is initialised from it; members are initialised in the order
    // they are declared.
    kelmiro::TempDir temp_;
    const fs::path dir_ = temp_.path();
    // Never started in these tests: loading a picture has to work without a window or the video
    // system.
    SdlBackend backend_;
};

TEST_F(Pictures, PngKeepsStraightAlphaPerPixel) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(s, nullptr);
    const Uint32 source[6] = {
        SDL_MapRGBA(s->format, 200, 100, 50, 255), SDL_MapRGBA(s->format, 200, 100, 50, 128),
        SDL_MapRGBA(s->format, 10, 20, 30, 0),     SDL_MapRGBA(s->format, 0, 0, 255, 1),
        SDL_MapRGBA(s->format, 255, 255, 255, 64), SDL_MapRGBA(s->format, 1, 2, 3, 254),
    };
    // Copied row by row, 3 pixels of 4 bytes making 12, because the surface may step its rows by
    // more than that.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<Uint8*>(s->pixels) + y * s->pitch, source + y * 3, 12);
    const fs::path file = dir_ / "icon.png";
    ASSERT_EQ(IMG_SavePNG(s, file.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(s);

    const auto image = backend_.load_image(file.string());
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 3);
    ASSERT_EQ(image->height, 2);
    // Pixels are 0xAARRGGBB: 200, 100, 50 at alpha 128 is 0x80C86432. Premultiplied, the colour
    // would have come out halved. The pixel with alpha 0 keeps its colour as well.
    const std::vector<std::uint32_t> expected = {0xFFC86432, 0x80C86432, 0x000A141E,
                                                 0x010000FF, 0x40FFFFFF, 0xFE010203};
    EXPECT_EQ(image->pixels, expected);
}

TEST_F(Pictures, PictureWithoutAlphaIsOpaque) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 24, SDL_PIXELFORMAT_RGB24);
    const Uint8 rgb[6] = {9, 8, 7, 250, 0, 5};
    // The picture has a single row, so its 6 bytes can be copied at once without regard to the row
    // length.
    std::memcpy(s->pixels, rgb, 6);
    const fs::path file = dir_ / "plain.bmp";
    ASSERT_EQ(SDL_SaveBMP(s, file.c_str()), 0) << SDL_GetError();
    SDL_FreeSurface(s);
    const auto image = backend_.load_image(file.string());
    ASSERT_TRUE(image.has_value());
    // The missing alpha is filled in as 0xFF. Three different values in the first pixel would show
    // red and blue being swapped on the way through the file.
    EXPECT_EQ(image->pixels, (std::vector<std::uint32_t>{0xFF090807, 0xFFFA0005}));
}

TEST_F(Pictures, NothingForMissingOrUnreadableFiles) {
    EXPECT_EQ(backend_.load_image((dir_ / "missing.png").string()), std::nullopt);
    // Begins with the PNG signature, so the file is taken for a PNG and fails only in decoding.
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before it is loaded.
    std::ofstream(dir_ / "broken.png") << "\x89PNG\r\n\x1a\n but nothing more";
    EXPECT_EQ(backend_.load_image((dir_ / "broken.png").string()), std::nullopt);
    // A directory exists but is no picture, so checking only that the path exists would not be
    // enough.
    EXPECT_EQ(backend_.load_image(dir_.string()), std::nullopt);
}

}  // namespace
}  // namespace media
