// The engine's frame drawing on a 1440 x 900 in-memory screen with the real UI font:
// every state, the play screen's board, buttons and focus ring, the feedback box, the
// summaries, the picture and study paths with PNG files written by the test, and the
// content-block record with its CSS colour text.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "choice_engine.hpp"
#include "constants.hpp"
#include "game.hpp"
#include "headless_backend.hpp"
#include "platform_utils.hpp"
#include "senior_helpers.hpp"
#include "temp_dir.hpp"
#include "test_draw_recording.hpp"

namespace kelmiro {
namespace {

using testing_draw::RecordingScreen;
namespace fs = std::filesystem;

// ---- PNG files for the picture paths ----------------------------------------------------

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0xffffffffu) {
    // Bitwise CRC-32 with the reflected polynomial. The inner expression 0u - (crc & 1u) is all
    // ones when the low bit is set and zero otherwise, so the XOR happens only for a set bit. The
    // register is returned as it stands; the final inversion is left to the caller, which lets a
    // result be passed back in as crc to continue over more data.
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Writes the highest byte first, the order PNG uses for its lengths, sizes and checksums: 600
// becomes 00 00 02 58. The deflate block lengths in write_png run the other way and must not go
// through here.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends one PNG chunk: length, type, data, CRC. The length counts the data alone, while the CRC
// covers type and data together, which is why both are first joined in body. type must point to at
// least four characters.
void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()) ^ 0xffffffffu);
}

// An RGBA PNG (uncompressed deflate blocks): pixel(x, y) gives 0xAARRGGBB.
void write_png(const fs::path& file, int width, int height, const std::function<std::uint32_t(int, int)>& pixel) {
    // Builds the unpacked scanlines first, because the checksum and the block lengths further down
    // are both taken from them. Each row is one filter byte followed by width * 4 bytes.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        for (int x = 0; x < width; ++x) {
            const std::uint32_t argb = pixel(x, y);
            // PNG stores red, green, blue, alpha, so the alpha byte moves from the front to the
            // end: 0xffc82828 is written as c8 28 28 ff.
            raw.insert(raw.end(), {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                   static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)});
        }
    }
    // The two-byte zlib header. Read as one big-endian number it must be divisible by 31, and
    // 0x7801 = 30721 = 31 * 991 is, so changing one byte alone makes the stream invalid.
    std::vector<std::uint8_t> z{0x78, 0x01};
    // Adler-32 over the unpacked bytes, not over the blocks. a starts at 1 and b sums the
    // successive values of a; reducing both on each byte keeps them far from overflow.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds at most 65535 bytes, so larger data is split: the 600 x 400 picture has
    // 400 * 2401 = 960400 bytes and takes 15 blocks, the last with 42910. The do-while still
    // writes one final block when raw is empty, as a deflate stream needs one.
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        // The first byte of a block is 1 only for the block that reaches the end of raw. A reader
        // stops there and expects the checksum next.
        z.push_back(pos + n == raw.size() ? 1 : 0);
        // Length and its complement, low byte first. A reader compares the two, so they have to be
        // derived from the same n.
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // The checksum closes the zlib stream with b in the upper half and, unlike the block lengths,
    // the high byte first.
    put32(z, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // Eight bits per channel and colour type 6, which is RGBA, then the standard compression and
    // filter methods and no interlacing. This must agree with the four bytes per pixel and the
    // row-by-row order of raw.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    // The stream is a temporary, so it is closed at the end of this statement and the whole file
    // is on disk before a test asks the engine to load it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                static_cast<std::streamsize>(png.size()));
}

// The same colour as the 0xffc82828 in half_red: c8 is 200 and 28 is 40. Change both together,
// since the tests draw with one and compare with the other.
constexpr media::Color PICTURE_RED{200, 40, 40};
// Left half opaque red, right half fully transparent.
std::uint32_t half_red(int x, int width) { return x < width / 2 ? 0xffc82828u : 0x000000ffu; }

// ---- A backend that records what the drawing asks of it ---------------------------------

class DrawBackend : public HeadlessBackend {
public:
    explicit DrawBackend(fs::path icon_dir) : icon_dir_(std::move(icon_dir)) {}

    // The backend owns the screen and hands out a reference, so the test can inspect the very
    // screen the engine draws on. Opening a second window would destroy the first and leave
    // earlier references dangling.
    media::Screen& open_window(int width, int height, bool) override {
        screen = std::make_unique<RecordingScreen>(width, height);
        return *screen;
    }
    // Serves assets/icons from the test's own folder, through the real picture loader.
    std::optional<media::Image> load_image(const std::string& path) override {
        // Recorded before anything can fail, so requests for absent files count too. The cache
        // tests rely on that to see that a failed load is not repeated.
        image_requests.push_back(path);
        const std::string icons = get_resource_path("assets/icons/").string();
        // rfind with position 0 can match only at the start, which makes this a prefix test. What
        // follows the prefix is looked up in icon_dir_: the resource path of assets/icons/shop.png
        // leads to shop.png in the test's folder. The prefix has to include the closing slash, or
        // the remainder would begin with one and count as an absolute path.
        if (path.rfind(icons, 0) != 0) return std::nullopt;
        return HeadlessBackend::load_image((icon_dir_ / path.substr(icons.size())).string());
    }
    std::unique_ptr<media::Font> open_font_file(const std::string& path, int size) override {
        // Both ways of opening a font add to the same list, so its last entry is the size opened
        // most recently, whichever way was taken.
        font_sizes.push_back(size);
        return HeadlessBackend::open_font_file(path, size);
    }
    std::unique_ptr<media::Font> open_installed_font(const std::string& family_key, int size) override {
        font_sizes.push_back(size);
        return HeadlessBackend::open_installed_font(family_key, size);
    }

    // Null until open_window has run.
    std::unique_ptr<RecordingScreen> screen;
    std::vector<std::string> image_requests;
    std::vector<int> font_sizes;

private:
    fs::path icon_dir_;
};

// A level manager with questions and study screens made by the test.
class MadeLevels : public LevelSource {
public:
    MadeLevels(std::vector<Trial> trials, std::vector<StudyScreen> screens)
        : trials_(std::move(trials)), screens_(std::move(screens)) {}
    // Restarts the questions and the score. The same list of trials serves for each level, so only
    // the reported level number differs.
    void start_level(int level_index) override {
        level_ = level_index;
        index_ = 0;
        score_ = 0;
    }
    // at() throws once index_ has run past the last question, which is the position next_trial
    // leaves behind when it returns false. start_level sets it back to the first.
    const Trial& get_current_trial() const override { return trials_.at(index_); }
    bool check_answer(int option_index) override {
        const bool right = option_index == trials_.at(index_).correct_index;
        // The bool adds 1 for a right answer and 0 for a wrong one.
        score_ += right;
        return right;
    }
    // Moves on first and then reports whether a question is there. With one trial the first call
    // gives 1 < 1, so false.
    bool next_trial() override { return ++index_ < static_cast<int>(trials_.size()); }
    bool is_last_level() const override { return false; }
    void next_level() override { ++level_; }
    LevelInfo get_level_info() const override {
        // The stored level and index count from 0 and the reported ones from 1, so a fresh source
        // gives level 1, question 1, as the header texts expect.
        return {level_ + 1, index_ + 1, static_cast<int>(trials_.size()), score_};
    }
    int get_current_level() const override { return level_; }
    std::vector<StudyScreen> get_study_screens() const override { return screens_; }

private:
    std::vector<Trial> trials_;
    std::vector<StudyScreen> screens_;
    int level_ = 0, index_ = 0, score_ = 0;
};

Trial made_trial() {
    // One item at 2,000, paid with 3,000, leaves 1,000 change, which is the first option.
    return Trial({{"두부", 2000}}, 2000, 3000, 1000, {"1,000원", "2,000원", "500원", "1,500원"});
}

// The common setup for the frame tests. A test calls make_game, brings the game into a state
// through events or direct calls, calls draw, and then reads pixels and recorded calls from the
// screen.
class Drawing : public ::testing::Test {
protected:
    // Runs once before the tests of a suite rather than before each one, so the settings are in
    // place before the first game is made.
    static void SetUpTestSuite() { load_settings(std::nullopt); }

    void make_game(std::vector<Trial> trials = {}, std::vector<StudyScreen> screens = {}) {
        EngineOptions options;
        options.session_dir = logs.path();
        // Without trials the game keeps its own level source. The screens travel only together
        // with trials, so a test of study screens must pass at least one trial as well. The lambda
        // captures both by value because it may be called after this function has returned.
        if (!trials.empty()) {
            options.make_levels = [trials, screens] { return std::make_unique<MadeLevels>(trials, screens); };
        }
        game = std::make_unique<Game>(backend, std::move(options));
    }
    void start_playing() {
        game->handle_events({media::Event::key_down(media::Key::Space)});
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(game->state, State::playing);
    }
    void draw() {
        // Clearing first makes the records describe one single frame. Without it a text from an
        // earlier frame could satisfy place_of, and presents would add up instead of being 1.
        screen().clear_records();
        game->draw();
    }

    // Needs an open window, so make_game has to come first.
    RecordingScreen& screen() { return *backend.screen; }
    media::Color at(int x, int y) { return screen().color_at(x, y); }
    const media::Font& medium() { return *game->ui_renderer->font_medium; }
    const media::Font& small() { return *game->ui_renderer->font_small; }
    std::string text(const char* key) { return std::string(game->language_manager->get_text(key)); }

    // A 2-pixel (or wider) outline of `color` at the left edge of `rect`, at its middle height.
    void expect_left_edge(const media::Rect& rect, int width, media::Color color, media::Color inside,
                          const std::string& what) {
        // Reads width pixels inward from rect.x and then one more, which must already have the
        // inner colour. This catches an outline that is too thick as well as one too thin. For the
        // board the border is expected at x 160 and 161 and white at 162, all at y 270.
        const int y = rect.centery();
        for (int dx = 0; dx < width; ++dx) EXPECT_EQ(at(rect.x + dx, y), color) << what << " at +" << dx;
        EXPECT_EQ(at(rect.x + width, y), inside) << what;
    }
    // The focus ring lies 6 pixels outside the button, 4 pixels wide.
    bool ring_around(const media::Rect& rect) {
        // For a button at x 160 this reads the ring at 154 to 157 and the background gap at 158,
        // then the ring's outermost column on the right side. It returns a bool instead of
        // failing, so tests can also demand that no ring is there.
        const int y = rect.centery();
        for (int x = rect.x - 6; x < rect.x - 2; ++x)
            if (at(x, y) != COLORS::ACCENT) return false;
        return at(rect.x - 2, y) == COLORS::BACKGROUND && at(rect.right() + 5, y) == COLORS::ACCENT;
    }

    // The order of these members matters. backend is built from icons.path(), so icons must come
    // before it, and game comes last so that it is destroyed before the backend it was made with
    // and before the folders.
    TempDir logs;
    TempDir icons;
    DrawBackend backend{icons.path()};
    std::unique_ptr<Game> game;
};

TEST_F(Drawing, MenuFrameIsTheMenuOnTheBackground) {
    make_game();
    draw();
    EXPECT_EQ(screen().presents, 1);
    EXPECT_EQ(at(0, 0), COLORS::BACKGROUND);
    // The last pixel of a 1440 x 900 screen; together with (0, 0) it shows that the fill reaches
    // both corners.
    EXPECT_EQ(at(1439, 899), COLORS::BACKGROUND);
    EXPECT_TRUE(screen().place_of(*game->ui_renderer->font_large, game->language_manager->get_title(),
                                  COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(medium(), text("press_space"), COLORS::BLACK));
    EXPECT_TRUE(screen().blends.empty());
    EXPECT_TRUE(game->_build_web_content_blocks().empty());
}

TEST_F(Drawing, QuestionShowsHeaderBoardPromptButtonsAndRingOnTheFirstOption) {
    make_game();
    start_playing();
    draw();
    const Trial& trial = game->level_manager->get_current_trial();

    EXPECT_EQ(at(5, 450), COLORS::BACKGROUND);
    EXPECT_EQ(at(1435, 895), COLORS::BACKGROUND);

    // Header bar lines.
    EXPECT_TRUE(screen().place_of(small(), "단계 1", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), "문항 1 / 5", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), "점수 0", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(medium(), "거스름돈을 골라 주세요.", COLORS::HEADER));

    // The board (160, 130, 1120, 280) in white with a 2-pixel outline.
    const media::Rect board{160, 130, 1120, 280};
    ASSERT_EQ(game->board_rect, board);
    EXPECT_EQ(at(159, 270), COLORS::BACKGROUND);
    expect_left_edge(board, 2, COLORS::PANEL_BORDER, COLORS::WHITE, "board");
    // The right and bottom edges are exclusive: 160 + 1120 = 1280 is the first column outside, so
    // the border ends at 1279. In the same way 130 + 280 = 410 is the first row below the board.
    EXPECT_EQ(at(1279, 270), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(1280, 270), COLORS::BACKGROUND);
    EXPECT_EQ(at(720, 130), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(720, 131), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(720, 132), COLORS::WHITE);
    EXPECT_EQ(at(300, 409), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(300, 410), COLORS::BACKGROUND);

    // The prompt, wrapped to the prompt area with its line break taken as a blank.
    ASSERT_NE(trial.prompt.find('\n'), std::string::npos);
    const auto lines = wrap_text(trial.prompt, medium(), game->prompt_rect->width);
    for (const std::string& line : lines) {
        ASSERT_EQ(line.find('\n'), std::string::npos);
        const auto place = screen().place_of(medium(), line, COLORS::BLACK);
        ASSERT_TRUE(place) << line;
        // The half width is an integer division, so an odd width puts the text half a pixel off
        // centre. The expectation must round the same way as the drawing.
        EXPECT_EQ(place->x, game->prompt_rect->centerx() - place->width / 2);
        EXPECT_GE(place->y, board.y);
        EXPECT_LE(place->bottom(), board.bottom());
    }

    // Four white buttons with 3-pixel outlines, labelled with the options; the ring on the first.
    ASSERT_EQ(game->option_rects.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const media::Rect& rect = game->option_rects[i];
        expect_left_edge(rect, 3, COLORS::PANEL_BORDER, COLORS::WHITE, "button " + std::to_string(i));
        const auto label = screen().place_of(medium(), trial.options[i], COLORS::BLACK);
        ASSERT_TRUE(label) << trial.options[i];
        EXPECT_EQ(label->x, rect.centerx() - label->width / 2);
        EXPECT_EQ(label->y, rect.centery() - label->height / 2);
        // Compares with i == 0 instead of only looking at the first button, so a ring on a second
        // button fails too.
        EXPECT_EQ(ring_around(rect), i == 0) << "button " << i;
    }
    EXPECT_TRUE(game->_build_web_content_blocks().empty()) << "the desktop draws its text itself";
    EXPECT_EQ(screen().presents, 1);
}

TEST_F(Drawing, RingFollowsTheKeyboardFocus) {
    make_game();
    start_playing();
    // Each key starts from the focus the one before it left, going round the 2 x 2 grid: 0, right
    // to 1, down to 3, left to 2, up to 0. The order of the pairs is therefore part of the test.
    for (const auto& [key, focused] : {std::pair{media::Key::Right, 1}, std::pair{media::Key::Down, 3},
                                       std::pair{media::Key::Left, 2}, std::pair{media::Key::Up, 0}}) {
        game->handle_events({media::Event::key_down(key)});
        draw();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ring_around(game->option_rects[i]), i == focused) << i;
    }
}

TEST_F(Drawing, FeedbackBoxShowsWhileTheTimerRunsAndMarksNoOption) {
    make_game();
    // Both rounds use the same game. The Escape at the end of the round leaves the question, so
    // that start_playing can begin again with Space.
    for (const bool right : {true, false}) {
        start_playing();
        const Trial& trial = game->level_manager->get_current_trial();
        draw();
        const std::vector<media::Rect> buttons = game->option_rects;
        // The area around all four buttons with 8 pixels to spare on each side, enough to take in
        // the focus ring, which reaches 6 pixels out.
        const media::Rect area{buttons[0].x - 8, buttons[0].y - 8, buttons[3].right() - buttons[0].x + 16,
                               buttons[3].bottom() - buttons[0].y + 16};
        // Taking every third column is enough for the vertical lines: a button outline is 3 pixels
        // wide and the ring 4, so neither can fall between two samples.
        std::vector<media::Color> before;
        for (int y = area.y; y < area.bottom(); ++y)
            for (int x = area.x; x < area.right(); x += 3) before.push_back(at(x, y));

        // A pointer choice away from the focused first option.
        const int wrong_choice = trial.correct_index == 3 ? 2 : 3;
        const int choice = right ? trial.correct_index : wrong_choice;
        // The focus is on the first option at the start, so Return chooses it. Any other option is
        // clicked at its centre.
        if (right && choice == 0) {
            game->handle_events({media::Event::key_down(media::Key::Return)});
        } else {
            game->handle_events({media::Event::mouse_down(buttons[choice].centerx(), buttons[choice].centery())});
        }
        ASSERT_EQ(game->state, State::feedback);
        const media::Color color = right ? COLORS::SUCCESS : COLORS::ERROR;
        const std::string message = text(right ? "correct" : "wrong");

        // Draws before each update, so the box must be there in all FEEDBACK_DURATION frames. The
        // last update then ends the feedback and the next question is up.
        for (int frame = 0; frame < FEEDBACK_DURATION; ++frame) {
            draw();
            const auto place = screen().place_of(medium(), message, color);
            ASSERT_TRUE(place) << "frame " << frame;
            // The box is worked out from where the message was drawn: 20 pixels of margin at the
            // sides and 12 above and below. Its outline has the message's colour and is 3 pixels
            // wide, so white begins at box.x + 3.
            const media::Rect box{place->x - 20, place->y - 12, place->width + 40, place->height + 24};
            ASSERT_EQ(at(box.x, box.centery()), color);
            ASSERT_EQ(at(box.x + 3, box.centery()), COLORS::WHITE);
            // The ring takes up the rows to bottom() + 5, so a box starting at bottom() + 6 or
            // lower leaves the ring visible as well as the button.
            ASSERT_GE(box.y, buttons[3].bottom() + 6) << "the box must not cover the buttons";
            if (frame == 0) {
                std::vector<media::Color> during;
                for (int y = area.y; y < area.bottom(); ++y)
                    for (int x = area.x; x < area.right(); x += 3) during.push_back(at(x, y));
                EXPECT_TRUE(during == before) << "the buttons and the ring look as before";
                // The ring stays on the first option even after another one was clicked, so the
                // picture gives no hint of the choice.
                EXPECT_TRUE(ring_around(buttons[0]));
            }
            game->update();
        }
        ASSERT_EQ(game->state, State::playing);
        draw();
        EXPECT_TRUE(screen().places_of(medium(), message, color).empty());
        EXPECT_EQ(at(720, SCREEN_HEIGHT - game->ui_renderer->medium_line / 2 - 24), COLORS::BACKGROUND);
        EXPECT_TRUE(screen().place_of(small(), "문항 2 / 5", COLORS::BLACK));
        game->handle_events({media::Event::key_down(media::Key::Escape)});
    }
}

TEST_F(Drawing, LevelSummaryIsOnTheBareBackgroundUnderTheWhiteLayer) {
    make_game();
    start_playing();
    // Answers directly and then runs the timer out, because the next question comes only after the
    // feedback. After the last one the state changes to level_complete.
    for (int q = 0; q < TRIALS_PER_LEVEL; ++q) {
        game->_handle_choice(game->level_manager->get_current_trial().correct_index);
        for (int f = 0; f < FEEDBACK_DURATION; ++f) game->update();
    }
    ASSERT_EQ(game->state, State::level_complete);
    draw();
    EXPECT_EQ(screen().blends, std::vector<int>{222});
    // A corner where nothing but background lies under the layer. Its colour is the reference for
    // the points below: an outline or text left under the layer would shine through in another
    // shade.
    const media::Color layer = at(2, 2);
    // Red may stay equal but must not fall, while blue has to rise: the layer lightens the
    // background.
    EXPECT_GT(layer.r, COLORS::BACKGROUND.r - 1);
    EXPECT_GT(layer.b, COLORS::BACKGROUND.b);
    // Neither the board, the buttons nor the header are under the summary.
    for (const media::Point p : {media::Point{160, 270}, media::Point{720, 130}, media::Point{160, 499},
                                 media::Point{732, 650}, media::Point{20, 60}})
        EXPECT_EQ(at(p.x, p.y), layer) << p.x << "," << p.y;
    const auto& ui = *game->ui_renderer;
    EXPECT_TRUE(screen().place_of(*ui.font_large, text("complete"), COLORS::SUCCESS));
    EXPECT_TRUE(screen().place_of(medium(), "이번 단계 점수 5 / 5", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), text("next_level"), COLORS::DARK_GRAY));
}

TEST_F(Drawing, GameSummaryAfterAFullGameCountsEveryAnswer) {
    make_game();
    start_playing();
    for (int answered = 0; answered < TOTAL_LEVELS * TRIALS_PER_LEVEL; ++answered) {
        // The end of a level has to be left before the next answer. This runs at the start of a
        // round, so after the very last answer nothing moves the game on and it stays in
        // game_complete.
        if (game->state == State::level_complete) game->_go_next_level();
        ASSERT_EQ(game->state, State::playing) << answered;
        const int right = game->level_manager->get_current_trial().correct_index;
        // The first 83 answers are right and the other 17 wrong; (right + 1) % 4 turns 3 into 0
        // and so always names a different option. As 83 = 16 * 5 + 3, the change falls inside a
        // level, and the total must be gathered across levels.
        game->_handle_choice(answered < 83 ? right : (right + 1) % 4);
        for (int f = 0; f < FEEDBACK_DURATION; ++f) game->update();
    }
    ASSERT_EQ(game->state, State::game_complete);
    draw();
    EXPECT_EQ(screen().blends, std::vector<int>{222});
    EXPECT_TRUE(screen().place_of(*game->ui_renderer->font_large, text("all_complete"), COLORS::SUCCESS));
    EXPECT_TRUE(screen().place_of(medium(), "전체 점수 83 / 100", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), text("menu"), COLORS::DARK_GRAY));
    // The three texts checked above are all that is drawn, so nothing else lies on the layer.
    EXPECT_EQ(screen().blits.size(), 3u);
}

TEST_F(Drawing, GuideScreenScrollsByTheWheel) {
    make_game();
    game->handle_events({media::Event::key_down(media::Key::I)});
    ASSERT_EQ(game->state, State::license);
    game->handle_events({media::Event::wheel(-2)});
    draw();
    const auto& ui = *game->ui_renderer;
    const auto title = screen().place_of(*ui.font_large, text("license_title"), COLORS::BLACK);
    ASSERT_TRUE(title);
    const auto rows = ui._license_rows();
    // With the offset 2, the third row sits at the top of the text area and the first two are gone.
    const auto third = screen().places_of(small(), rows.at(2).empty() ? " " : rows.at(2), COLORS::BLACK);
    ASSERT_FALSE(third.empty());
    EXPECT_EQ(third.front().x, 48);
    EXPECT_EQ(third.front().y, title->bottom() + 20);
    EXPECT_TRUE(screen().places_of(small(), rows.at(0), COLORS::BLACK).empty());
    EXPECT_EQ(at(160, 270), COLORS::BACKGROUND);
}

// ---- Study phase, pictures, study screens ------------------------------------------------

TEST_F(Drawing, StudyPhaseShowsTheTextBoxAndHintWithoutButtons) {
    Trial trial = made_trial();
    trial.study_text = "두부 한 모를 기억하세요";
    make_game({trial});
    start_playing();
    ASSERT_TRUE(game->study_phase);
    draw();

    EXPECT_TRUE(screen().place_of(medium(), text("study_now"), COLORS::HEADER));
    // Study box (160, 436, 1120, 107) in soft blue; hint line (160, 561, 1120, 61).
    const media::Rect box{160, 436, 1120, 107};
    expect_left_edge(box, 2, COLORS::PANEL_BORDER, COLORS::SOFT_BLUE, "study box");
    EXPECT_EQ(at(720, 435), COLORS::BACKGROUND);
    EXPECT_EQ(at(400, 436), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(400, 542), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(400, 543), COLORS::BACKGROUND);
    const auto study = screen().place_of(medium(), trial.study_text, COLORS::BLACK);
    ASSERT_TRUE(study);
    EXPECT_EQ(study->x, 720 - study->width / 2);
    EXPECT_EQ(study->y, 436 + std::max(0, (107 - medium().line_size()) / 2));
    const auto hint = screen().place_of(small(), text("study_continue"), COLORS::BLACK);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->x, 720 - hint->width / 2);
    EXPECT_EQ(hint->y, 561 + std::max(0, (61 - small().line_size()) / 2));

    // No buttons and no ring below the hint, where the lower buttons would be.
    const media::Rect lower = game->option_rects[2];
    EXPECT_EQ(at(lower.x, lower.centery() + 20), COLORS::BACKGROUND);
    EXPECT_EQ(at(lower.x - 6, lower.centery() + 20), COLORS::BACKGROUND);
    EXPECT_TRUE(screen().places_of(medium(), trial.options[0], COLORS::BLACK).empty());

    // Ending the study phase shows the options.
    game->handle_events({media::Event::key_down(media::Key::Space)});
    draw();
    EXPECT_TRUE(ring_around(game->option_rects[0]));
    EXPECT_TRUE(screen().place_of(medium(), trial.options[0], COLORS::BLACK));
}

TEST_F(Drawing, PictureQuestionFitsTheBoardAndIsLoadedOnce) {
    write_png(icons.path() / "shop.png", 600, 400, [](int x, int) { return half_red(x, 600); });
    Trial trial = made_trial();
    trial.image = "shop.png";
    make_game({trial});
    start_playing();
    draw();
    // The second frame must find the picture in the cache, so a single request is expected for
    // both.
    draw();

    EXPECT_EQ(backend.image_requests, std::vector<std::string>{get_resource_path("assets/icons/shop.png").string()});
    // Size limit min(300, 280 - 24) = 256: 600 x 400 becomes 256 x 170, centred on the board's centre.
    const auto picture = std::find_if(screen().blits.begin(), screen().blits.end(),
                                      [](const testing_draw::Blit& b) { return b.image.width == 256; });
    ASSERT_NE(picture, screen().blits.end());
    EXPECT_EQ(picture->rect(), (media::Rect{720 - 128, 270 - 85, 256, 170}));
    // The picture covers x 592 to 847 and its red half ends at 719, so 600 lies in the red and 800
    // in the transparent half.
    const media::Color red = at(600, 270);
    EXPECT_NEAR(red.r, PICTURE_RED.r, 2);
    EXPECT_NEAR(red.g, PICTURE_RED.g, 2);
    EXPECT_EQ(at(800, 270), COLORS::WHITE) << "the transparent half shows the board";
    for (const std::string& line : wrap_text(trial.prompt, medium(), game->prompt_rect->width))
        EXPECT_TRUE(screen().places_of(medium(), line, COLORS::BLACK).empty()) << "no prompt text over a picture";
}

TEST_F(Drawing, MissingQuestionPictureShowsThePromptAndIsTriedOnce) {
    Trial trial = made_trial();
    trial.image = "absent.png";
    make_game({trial});
    start_playing();
    draw();
    draw();
    EXPECT_EQ(backend.image_requests.size(), 1u);
    for (const std::string& line : wrap_text(trial.prompt, medium(), game->prompt_rect->width))
        EXPECT_TRUE(screen().place_of(medium(), line, COLORS::BLACK)) << line;
    // 256 is the limit the board used, so this call meets the failure already stored by the frames
    // above.
    EXPECT_FALSE(game->load_icon("absent.png", 256));
    EXPECT_EQ(backend.image_requests.size(), 1u) << "a failure is remembered";
    // Another size limit is another entry, tried afresh.
    EXPECT_FALSE(game->load_icon("absent.png", 100));
    EXPECT_EQ(backend.image_requests.size(), 2u);
}

TEST_F(Drawing, OptionPicturesReplaceTheLabels) {
    // Only three files are written. The fourth name, gone.png, stays missing on purpose.
    for (int i = 0; i < 3; ++i)
        write_png(icons.path() / ("coin" + std::to_string(i) + ".png"), 220, 220,
                  [](int x, int) { return half_red(x, 220); });
    Trial trial = made_trial();
    trial.option_images = {"coin0.png", "coin1.png", "coin2.png", "gone.png"};
    make_game({trial});
    start_playing();
    draw();

    for (int i = 0; i < 4; ++i) {
        const media::Rect& rect = game->option_rects[i];
        expect_left_edge(rect, 3, COLORS::PANEL_BORDER, COLORS::WHITE, "option " + std::to_string(i));
        EXPECT_TRUE(screen().places_of(medium(), trial.options[i], COLORS::BLACK).empty());
        // Size limit min(548, 126) - 16 = 110, centred on the button.
        const media::Point c = rect.center();
        // A picture 110 wide runs from c.x - 55 to c.x + 54. So c.x - 56 is just outside and
        // white, c.x - 54 is just inside and red, and c.x + 30 is in the transparent half, where
        // the button shows through.
        if (i < 3) {
            EXPECT_NEAR(at(c.x - 30, c.y).r, PICTURE_RED.r, 2) << i;
            EXPECT_EQ(at(c.x - 56, c.y), COLORS::WHITE) << i;
            EXPECT_NEAR(at(c.x - 54, c.y).r, PICTURE_RED.r, 2) << i;
            EXPECT_EQ(at(c.x + 30, c.y), COLORS::WHITE) << i;
        } else {
            EXPECT_EQ(at(c.x - 30, c.y), COLORS::WHITE) << "a missing picture leaves the button empty";
        }
    }
    int pictures = 0;
    // Adds 1 for each blit of exactly 110 x 110, the size the three pictures are scaled to.
    for (const auto& b : screen().blits) pictures += b.image.width == 110 && b.image.height == 110;
    EXPECT_EQ(pictures, 3);
    EXPECT_TRUE(ring_around(game->option_rects[0]));
}

TEST_F(Drawing, IconCacheKeepsOnePicturePerFileAndLimit) {
    write_png(icons.path() / "small.png", 40, 20, [](int, int) { return 0xff102030u; });
    make_game();
    const IconPtr fits = game->load_icon("small.png", 256);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->width, 40) << "a picture that fits is never enlarged";
    EXPECT_EQ(fits->height, 20);
    const IconPtr shrunk = game->load_icon("small.png", 10);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(shrunk->width, 10);
    EXPECT_EQ(shrunk->height, 5);
    // Scaling 40 x 20 to a limit of 1 would give a height of one half, which has to be raised to
    // 1.
    const IconPtr tiny = game->load_icon("small.png", 1);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->width, 1);
    EXPECT_EQ(tiny->height, 1) << "never below one pixel";
    // Asking again gives back the stored entries. The three requests counted below come from the
    // three limits, as the file is read once for each.
    EXPECT_EQ(game->load_icon("small.png", 256), fits);
    EXPECT_EQ(game->load_icon("small.png", 10), shrunk);
    EXPECT_EQ(backend.image_requests.size(), 3u);
}

// One case of fitting lines into the board: how many lines there are, the height expected for
// each, and the font size expected for them.
struct StudyCase {
    int lines;
    int step;
    int size;
    // GoogleTest finds this through the argument's type and uses it to describe a failing case in
    // words instead of raw bytes.
    friend void PrintTo(const StudyCase& c, std::ostream* os) {
        *os << c.lines << " lines: step " << c.step << ", size " << c.size;
    }
};

class StudyScreens : public Drawing, public ::testing::WithParamInterface<StudyCase> {};

TEST_P(StudyScreens, FitTheirLinesIntoTheBoard) {
    const StudyCase c = GetParam();
    StudyScreen study{"기억할 물건", "", {}};
    for (int i = 0; i < c.lines; ++i) study.lines.push_back("물건 " + std::to_string(i + 1));
    make_game({made_trial()}, {study, StudyScreen{}});
    start_playing();
    ASSERT_TRUE(game->level_study_active());
    // Making the game opens fonts as well. After this the list holds only what the frame opens.
    backend.font_sizes.clear();
    draw();

    ASSERT_FALSE(backend.font_sizes.empty());
    EXPECT_EQ(backend.font_sizes.back(), c.size) << "the line font";
    // Opened for measuring only after the check above, because this request is recorded too.
    const std::unique_ptr<media::Font> line_font = load_ui_font(backend, c.size);

    EXPECT_TRUE(screen().place_of(small(), "단계 1", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), "1 / 2", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(medium(), text("study_now"), COLORS::HEADER));

    // Board from y 130 to 110 above the bottom.
    EXPECT_EQ(at(400, 789), COLORS::PANEL_BORDER);
    EXPECT_EQ(at(400, 790), COLORS::BACKGROUND);
    const auto title = screen().place_of(medium(), "기억할 물건", COLORS::BLACK);
    ASSERT_TRUE(title);
    EXPECT_EQ(title->y, 156 + std::max(0, (78 - medium().line_size()) / 2));
    for (int i = 0; i < c.lines; ++i) {
        const auto line = screen().place_of(*line_font, study.lines[i], COLORS::BLACK);
        ASSERT_TRUE(line) << i;
        // The lines start at 244, below the margin, title and gap. Six lines would have 530 / 6 =
        // 88 each but get 82; seven get 530 / 7 = 75. Thirteen would have 40, yet 42 is expected,
        // and 244 + 13 * 42 = 790 is exactly the board's lower edge.
        const int box_y = 130 + 26 + 78 + 10 + i * c.step;
        EXPECT_EQ(line->y, box_y + std::max(0, (c.step - line_font->line_size()) / 2)) << i;
        EXPECT_EQ(line->x, 720 - line->width / 2) << i;
    }
    const auto hint = screen().place_of(small(), text("study_continue"), COLORS::BLACK);
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->y, 806 + std::max(0, (61 - small().line_size()) / 2));
    // The option rectangles may not have been laid out yet, so the list is tested before its first
    // entry is read.
    EXPECT_TRUE(game->option_rects.empty() || !ring_around(game->option_rects[0]));

    // The second, empty screen: no title, no lines, the hint only; then the question.
    game->handle_events({media::Event::key_down(media::Key::Space)});
    draw();
    EXPECT_TRUE(screen().place_of(small(), "2 / 2", COLORS::BLACK));
    EXPECT_TRUE(screen().place_of(small(), text("study_continue"), COLORS::BLACK));
    game->handle_events({media::Event::key_down(media::Key::Space)});
    draw();
    EXPECT_TRUE(ring_around(game->option_rects[0]));
}

// Text line 78, board height 660 and a title leave 530 pixels of room.
INSTANTIATE_TEST_SUITE_P(WorkedExample, StudyScreens,
                         ::testing::Values(StudyCase{6, 82, 49}, StudyCase{7, 75, 50}, StudyCase{13, 42, 34}),
                         [](const ::testing::TestParamInfo<StudyCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // case is called 6_lines and not by its printed description.
                             return std::to_string(info.param.lines) + "_lines";
                         });

TEST_F(Drawing, StudyScreenPictureTakesItsRoomFromTheLines) {
    write_png(icons.path() / "basket.png", 400, 400, [](int x, int) { return half_red(x, 400); });
    StudyScreen study{"장바구니", "basket.png", {"두부", "우유", "김", "대파"}};
    make_game({made_trial()}, {study});
    start_playing();
    backend.font_sizes.clear();
    draw();

    // The picture, shrunk to 260, hangs from the board's centre below the title.
    const auto picture = std::find_if(screen().blits.begin(), screen().blits.end(),
                                      [](const testing_draw::Blit& b) { return b.image.width == 260; });
    ASSERT_NE(picture, screen().blits.end());
    // The same 244 at which lines start without a picture. The picture ends at 504, and the first
    // line follows 14 pixels lower, at 518.
    EXPECT_EQ(picture->rect(), (media::Rect{720 - 130, 244, 260, 260}));
    // Room 660 - (52 + 78 + 274) = 256 for four lines of 82: step 64, size 42.
    EXPECT_EQ(backend.font_sizes.back(), 42);
    const std::unique_ptr<media::Font> line_font = load_ui_font(backend, 42);
    for (int i = 0; i < 4; ++i) {
        const auto line = screen().place_of(*line_font, study.lines[i], COLORS::BLACK);
        ASSERT_TRUE(line) << i;
        EXPECT_EQ(line->y, 518 + i * 64 + std::max(0, (64 - line_font->line_size()) / 2)) << i;
    }
}

// ---- Content blocks and the frame wrapper --------------------------------------------------

TEST(CssColor, WritesColoursAsLowercaseHexAndPassesOtherValues) {
    struct Case {
        StyleInput in;
        StyleValue out;
    };
    const std::vector<Case> cases{
        {COLORS::BLACK, std::string("#343430")},
        {COLORS::ACCENT, std::string("#eeba58")},
        {media::Color{0, 0, 0}, std::string("#000000")},
        {media::Color{255, 255, 255}, std::string("#ffffff")},
        {media::Color{1, 10, 171}, std::string("#010aab")},
        {std::string("#EEBA58"), std::string("#EEBA58")},
        {std::string("red"), std::string("red")},
        {49LL, 49LL},
        {1.25, 1.25},
    };
    // The colour 1, 10, 171 covers the padding, as each channel needs two digits: 01, 0a, ab. Text
    // is passed on untouched, so the capitals of #EEBA58 stay.
    for (const Case& c : cases) EXPECT_EQ(ChoiceGame::_css_color(c.in), c.out);
}

TEST(ContentBlockRecord, KeepsTheRectangleTextAndStyleOrderWithColoursAsText) {
    const std::string prompt = "두부 2,000원\n3,000원을 냈습니다. 거스름돈은 얼마일까요?";
    // The rectangle is the board's 160, 130, 1120, 280 drawn in by 28 pixels on each side.
    const ContentBlock block =
        make_content_block({188, 158, 1064, 224}, prompt,
                           {{"fontSize", 49LL},
                            {"fontWeight", 800LL},
                            {"color", COLORS::BLACK},
                            {"bgColor", COLORS::WHITE},
                            {"borderColor", std::string("#c4ba98")},
                            {"paddingX", 16LL},
                            {"paddingY", 10LL},
                            {"lineHeight", 1.25}});
    EXPECT_EQ(block.x, 188);
    EXPECT_EQ(block.y, 158);
    EXPECT_EQ(block.w, 1064);
    EXPECT_EQ(block.h, 224);
    EXPECT_EQ(block.text, prompt) << "the line break stays for the host page";
    const std::vector<std::pair<std::string, StyleValue>> style{
        {"fontSize", 49LL},          {"fontWeight", 800LL},
        {"color", std::string("#343430")},     {"bgColor", std::string("#ffffff")},
        {"borderColor", std::string("#c4ba98")}, {"paddingX", 16LL},
        {"paddingY", 10LL},          {"lineHeight", 1.25}};
    // Comparing vectors of pairs checks the order of the entries as well as their values.
    EXPECT_EQ(block.style, style);
}

TEST_F(Drawing, DesktopMakesNoContentBlocksAndEveryFrameStartsWithAnEmptyList) {
    make_game();
    start_playing();
    game->_add_web_content_block({0, 0, 10, 10}, "두부", {{"color", COLORS::BLACK}});
    EXPECT_TRUE(game->_web_content_blocks.empty());

    // Puts a block straight into the list, since the call above adds nothing on the desktop. It
    // serves twice: for the copy here, and as a leftover that the next frame has to clear.
    game->_web_content_blocks.push_back(make_content_block({1, 2, 3, 4}, "남은 것", {}));
    auto copy = game->_build_web_content_blocks();
    ASSERT_EQ(copy.size(), 1u);
    copy.clear();
    EXPECT_EQ(game->_web_content_blocks.size(), 1u) << "the caller gets a copy";
    draw();
    EXPECT_TRUE(game->_build_web_content_blocks().empty());
}

TEST_F(Drawing, AnAttachedExtensionIsToldBeforeAndAfterTheDrawing) {
    // Notes the number of presented frames at each call, which shows on which side of the
    // presentation the call came. It keeps a reference to the screen, so the window must stay open
    // while it is attached.
    struct Watching : Extension {
        explicit Watching(RecordingScreen& screen) : screen(screen) {}
        void before_draw(ChoiceGame&) override { presents_before.push_back(screen.presents); }
        void after_draw(ChoiceGame&) override { presents_after.push_back(screen.presents); }
        RecordingScreen& screen;
        std::vector<int> presents_before, presents_after;
    };
    make_game();
    // The game takes ownership, so the reference is valid only as long as the game lives. draw()
    // then resets the count, so the call before drawing sees 0.
    Watching& seen = game->attach(std::make_unique<Watching>(screen()));
    draw();
    EXPECT_EQ(seen.presents_before, std::vector<int>{0});
    EXPECT_EQ(seen.presents_after, std::vector<int>{1}) << "told once the frame was shown";
    EXPECT_EQ(screen().presents, 1);
}

}  // namespace
}  // namespace kelmiro
