// The portable rules of the browser backend: which DOM key is which game key, the
// wheel's direction, CSS positions on the scaled canvas, and picture files decoded
// from real PNG files written by Python's zlib.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "files.hpp"
#include "media/web/dom_input.hpp"
#include "media/web/image_file.hpp"
#include "python.hpp"
#include "temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using media::Key;

TEST(DomInput, KeysByPhysicalKeyWithTheKeyNameAsFallback) {
    struct Case {
        const char* code;
        const char* key;
        Key expected;
    };
    const Case cases[] = {
        {"ArrowLeft", "ArrowLeft", Key::Left},
        {"ArrowRight", "ArrowRight", Key::Right},
        {"ArrowUp", "ArrowUp", Key::Up},
        {"ArrowDown", "ArrowDown", Key::Down},
        {"Space", " ", Key::Space},
        {"Enter", "Enter", Key::Return},
        // The keypad's Enter has the same key name but is not the game's Enter.
        {"NumpadEnter", "Enter", Key::KeypadEnter},
        {"Escape", "Escape", Key::Escape},
        // With Korean input on, the I key reports the jamo (or "Process"), not "i".
        {"KeyI", "\xe3\x85\x91", Key::I},
        {"KeyI", "Process", Key::I},
        {"KeyJ", "i", Key::Unknown},
        // R (read the question again) likewise: with Korean input it reports "ㄱ".
        {"KeyR", "\xe3\x84\xb1", Key::R},
        {"", "r", Key::R},
        {"Tab", "Tab", Key::Unknown},
        // Some virtual keyboards send no code at all.
        {"", " ", Key::Space},
        {"", "I", Key::I},
        {"", "Esc", Key::Escape},
        {"", "Enter", Key::Return},
        {"", "Unidentified", Key::Unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(media::key_from_dom(c.code, c.key), c.expected) << c.code << " / " << c.key;
}

TEST(DomInput, WheelAwayFromTheUserIsPositive) {
    EXPECT_EQ(media::wheel_steps_from_dom(-100), 1);
    EXPECT_EQ(media::wheel_steps_from_dom(-0.5), 1);
    EXPECT_EQ(media::wheel_steps_from_dom(3), -1);
    EXPECT_EQ(media::wheel_steps_from_dom(0), 0);
}

TEST(DomInput, CssPositionsScaleOntoTheScreen) {
    const media::Size screen{1440, 900};
    struct Case {
        double x, y, w, h;
        media::Point expected;
    };
    const Case cases[] = {
        {0, 0, 720, 450, {0, 0}},
        {360, 225, 720, 450, {720, 450}},
        // The last CSS pixel of a half-size canvas covers screen pixels 1438 and 1439.
        {719, 449, 720, 450, {1438, 898}},
        {719.9, 449.9, 720, 450, {1439, 899}},
        // Displayed larger than its pixel buffer.
        {2879, 1799, 2880, 1800, {1439, 899}},
        {1000, 500, 1440, 900, {1000, 500}},
        // A canvas with no displayed size leaves the position as it was.
        {12, 34, 0, 0, {12, 34}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(media::css_to_screen(c.x, c.y, c.w, c.h, screen), c.expected) << c.x << "," << c.y << " on " << c.w;
}

class ImageFile : public ::testing::Test {
protected:

    // Writes a PNG with Python's zlib: colour type 6 (RGBA) or 2 (RGB), given rows of bytes.
    fs::path write_png(const std::string& name, int color_type, const std::string& rows_python) {
        const fs::path file = dir_ / name;
        const std::string script =
            "import struct, sys, zlib\n"
            "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
            "rows = " + rows_python + "\n"
            "w = len(rows[0]) // " + (color_type == 6 ? "4" : "3") + "\n"
            "raw = b''.join(b'\\x00' + bytes(r) for r in rows)\n"
            "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, len(rows), 8, " +
            std::to_string(color_type) + ", 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b'')\n"
            "open(sys.argv[1], 'wb').write(png)\n";
        kelmiro::run_python(script, {file.string()});
        return file;
    }

    kelmiro::TempDir temp_;
    const fs::path dir_ = temp_.path();
};

TEST_F(ImageFile, DecodesStraightAlphaAsArgb) {
    // Two by two: opaque red, half-transparent green, fully transparent blue, opaque white.
    const fs::path file = write_png("rgba.png", 6, "[[255,0,0,255, 0,255,0,128], [0,0,255,0, 255,255,255,255]]");
    const auto image = media::decode_image_file(file.string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 2);
    ASSERT_EQ(image->height, 2);
    EXPECT_EQ(image->at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(image->at(1, 0), 0x8000FF00u);
    EXPECT_EQ(image->at(0, 1), 0x000000FFu);
    EXPECT_EQ(image->at(1, 1), 0xFFFFFFFFu);
}

TEST_F(ImageFile, PictureWithoutAlphaIsOpaque) {
    const fs::path file = write_png("rgb.png", 2, "[[10,20,30, 40,50,60, 70,80,90]]");
    const auto image = media::decode_image_file(file.string());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 3);
    EXPECT_EQ(image->at(0, 0), 0xFF0A141Eu);
    EXPECT_EQ(image->at(2, 0), 0xFF46505Au);
}

TEST_F(ImageFile, MissingDamagedOrForeignFilesGiveNothing) {
    const fs::path good = write_png("good.png", 6, "[[1,2,3,4]*8]*8");
    const std::string bytes = kelmiro::read_bytes(good);
    std::ofstream(dir_ / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(dir_ / "text.png") << "not a picture at all\n";
    std::ofstream(dir_ / "empty.png");
    for (const char* name : {"absent.png", "cut.png", "text.png", "empty.png"})
        EXPECT_FALSE(media::decode_image_file((dir_ / name).string())) << name;
    EXPECT_FALSE(media::decode_image_file(dir_.string())) << "a folder";
    EXPECT_TRUE(media::decode_image_file(good.string()));
}

}  // namespace
