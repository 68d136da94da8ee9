// Fonts as a Korean player needs them: the built-in default at any size, installed
// families by their normalised name (the Korean face of a collection), font files,
// measuring and rendering, and the UI font chain over temporary resource folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "media/sdl/installed_fonts.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "media/sdl/sdl_font.hpp"
#include "platform_utils.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using media::Image;
using media::SdlFont;

// Opens fonts through the SDL backend and judges them by their family name, their measurements and
// the pixels they render. as_sdl gives access to the name, which tells which face was really
// opened, and expect_hangul proves that Korean is drawn. For the UI font chain, FontFolder copies
// real fonts under the file names the chain looks for, and RecordingBackend notes each source that
// is asked. The tests need the Nanum fonts in this folder and an installed Noto Sans CJK KR
// collection.
const fs::path kNanum = "/usr/share/fonts/truetype/nanum";

int inked_pixels(const Image& image) {
    int count = 0;
    // Alpha is the top byte of a pixel, and the comparison adds 0 or 1: 0x01CE6454 counts as ink,
    // 0x00CE6454 does not.
    for (std::uint32_t p : image.pixels) count += (p >> 24) != 0;
    return count;
}

const SdlFont& as_sdl(const std::unique_ptr<media::Font>& font) {
    // The cast gives null for a null font as well as for one of another type, so both end in the
    // exception. The returned reference lives only as long as the caller's pointer keeps the font.
    const auto* sdl = dynamic_cast<const SdlFont*>(font.get());
    if (sdl == nullptr) throw std::logic_error("not an SDL font");
    return *sdl;
}

// Hangul really drawn: glyphs present, ink on the image, and two syllables that differ
// (a missing-glyph box would look the same for both).
void expect_hangul(const std::unique_ptr<media::Font>& font) {
    // A failed ASSERT leaves only this helper, not the test that called it, so tests that use the
    // font themselves check it for null first.
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(as_sdl(font).has_glyph(U'가'));
    EXPECT_TRUE(as_sdl(font).has_glyph(U'원'));
    const Image ga = font->render("가", {0, 0, 0});
    const Image won = font->render("원", {0, 0, 0});
    EXPECT_GT(inked_pixels(ga), 0);
    EXPECT_GT(inked_pixels(won), 0);
    // Both were rendered in the same colour, so only the shape of the glyphs can make the pixels
    // differ.
    EXPECT_NE(ga.pixels, won.pixels);
}

class BuiltinFont : public ::testing::TestWithParam<int> {
protected:
    media::SdlBackend backend_;
};

TEST_P(BuiltinFont, OpensAtAnySizeAndShowsKorean) {
    const int size = GetParam();
    const auto font = backend_.open_builtin_font(size);
    ASSERT_NE(font, nullptr);
    // The font must report the size asked for, even at 1 pixel, where the line height is only
    // required to be positive.
    EXPECT_EQ(font->pixel_size(), size);
    EXPECT_GT(font->line_size(), 0);
    EXPECT_EQ(as_sdl(font).family_name(), "NanumGothic");
    expect_hangul(font);
}

// GoogleTest allows only letters, digits and underscores in these names; 34 becomes "size_34".
INSTANTIATE_TEST_SUITE_P(Sizes, BuiltinFont, ::testing::Values(1, 12, 34, 67, 200),
                         [](const auto& info) { return "size_" + std::to_string(info.param); });

TEST(Font, LineSizeGrowsWithThePixelSize) {
    media::SdlBackend backend;
    const auto small = backend.open_builtin_font(28), large = backend.open_builtin_font(67);
    EXPECT_GT(large->line_size(), small->line_size());
    // A line is at least as high as the pixel size, so a row of text at 67 needs 67 pixels or
    // more.
    EXPECT_GE(large->line_size(), 67);
}

TEST(Font, MeasuresWhatItRendersAndEmptyTextHasNoWidth) {
    media::SdlBackend backend;
    const auto font = backend.open_builtin_font(34);
    // The texts mix digits, punctuation, Hangul and Latin; the lone space leaves no ink but must
    // still take up width.
    for (const char* text : {"5,200원", "물건값을 더하고 거스름돈이 얼마인지 골라 보세요.", "A", " "}) {
        const media::Size size = font->size(text);
        const Image image = font->render(text, {52, 52, 48});
        // Measuring has to predict the rendered image exactly, in width and height, or text placed
        // by its measured size would be off.
        EXPECT_EQ(size, (media::Size{image.width, image.height})) << text;
        EXPECT_GT(size.width, 0) << text;
    }
    EXPECT_GT(font->size("거스름돈").width, font->size("거스").width);
    const media::Size empty = font->size("");
    EXPECT_EQ(empty.width, 0);
    // Empty text keeps a height although it has no width, while its rendering holds no pixels at
    // all.
    EXPECT_GT(empty.height, 0);
    const Image nothing = font->render("", {52, 52, 48});
    EXPECT_EQ(nothing.width, 0);
    EXPECT_TRUE(nothing.pixels.empty());
    // A view into a longer text: only the viewed bytes are measured.
    const std::string_view head = std::string_view("원원원").substr(0, 3);
    // Each of these syllables is three bytes in UTF-8, so the view holds just the first of three.
    // Reading on to the terminating null would measure all nine bytes and come out wider.
    EXPECT_EQ(font->size(head), font->size("원"));
}

TEST(Font, RendersOneColourWithStraightAlpha) {
    media::SdlBackend backend;
    const auto font = backend.open_builtin_font(40);
    const Image image = font->render("거스름돈", {206, 100, 84});
    int partial = 0;
    for (std::uint32_t p : image.pixels) {
        const std::uint32_t alpha = p >> 24;
        // The colour of a fully transparent pixel is never seen, so it is not checked.
        if (alpha == 0) continue;
        // 206, 100, 84 is CE, 64, 54 in hexadecimal. With straight alpha these bytes stay the same
        // at every coverage; multiplied by alpha, the red of a half-covered pixel would drop to
        // about 103.
        EXPECT_EQ(p & 0xFFFFFF, 0xCE6454u) << "alpha " << alpha;
        partial += alpha < 255;
    }
    EXPECT_GT(partial, 0) << "antialiased edges";
    EXPECT_GT(inked_pixels(image), 0);
}

TEST(InstalledFont, FamilyKeysAreLowerCaseLettersAndDigits) {
    const std::pair<const char*, const char*> cases[] = {
        {"Noto Sans CJK KR", "notosanscjkkr"}, {"Malgun Gothic", "malgungothic"}, {"AppleGothic", "applegothic"},
        {"Noto Sans Mono CJK KR", "notosansmonocjkkr"}, {"DejaVu Sans-Bold_2", "dejavusansbold2"}, {"", ""},
    };
    // Spaces, hyphens and underscores vanish and capitals become small: "DejaVu Sans-Bold_2" gives
    // "dejavusansbold2". An empty name gives an empty key.
    for (const auto& [family, key] : cases) EXPECT_EQ(media::family_key(family), key) << family;
}

TEST(InstalledFont, OpensTheKoreanFaceOfTheCollection) {
    media::SdlBackend backend;
    const auto font = backend.open_installed_font("notosanscjkkr", 34);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(as_sdl(font).family_name(), "Noto Sans CJK KR");
    EXPECT_EQ(as_sdl(font).style_name(), "Regular");
    EXPECT_EQ(font->pixel_size(), 34);
    expect_hangul(font);

    const auto faces = media::find_installed_faces("notosanscjkkr");
    // front() on an empty vector is undefined, so the test has to stop here when nothing was
    // found.
    ASSERT_FALSE(faces.empty());
    EXPECT_TRUE(faces.front().regular);
    // index is the face's place within its collection file. Opening that file at face 0 would give
    // another face than the Korean one.
    EXPECT_NE(faces.front().index, 0) << "the Korean face is not the collection's first";
}

TEST(InstalledFont, UnknownOrUnnormalisedNamesFindNothing) {
    media::SdlBackend backend;
    EXPECT_EQ(backend.open_installed_font("nosuchfamilyanywhere", 34), nullptr);
    EXPECT_EQ(backend.open_installed_font("", 34), nullptr);
    // The same family opens under "notosanscjkkr" in the test above. The lookup compares the key
    // as given, so normalising the name is the caller's task.
    EXPECT_EQ(backend.open_installed_font("Noto Sans CJK KR", 34), nullptr);
}

class FontFolder : public ::testing::Test {
protected:
    // A copy of a real font file, or a broken one when source is empty.
    void place(const fs::path& relative, const std::string& source) {
        // Makes the folders in between, such as assets/fonts; for a file at the top the parent is
        // the folder itself, and an existing folder is no error.
        fs::create_directories((dir_ / relative).parent_path());
        if (source.empty())
            std::ofstream(dir_ / relative) << "not a font";
        else
            fs::copy_file(kNanum / source, dir_ / relative, fs::copy_options::overwrite_existing);
    }
    TempDir temp_;
    // Initialised from temp_, so it must stay declared after it: members are set up in the order
    // of declaration.
    const fs::path dir_ = temp_.path();
};

using FontFile = FontFolder;

TEST_F(FontFile, OpensRealFilesOnly) {
    media::SdlBackend backend;
    // The file name and the font inside differ on purpose: the family reported below has to come
    // from the content, not from the name.
    place("malgun.ttf", "NanumMyeongjo.ttf");
    place("broken.ttf", "");
    const auto font = backend.open_font_file((dir_ / "malgun.ttf").string(), 30);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(as_sdl(font).family_name(), "NanumMyeongjo");
    EXPECT_EQ(backend.open_font_file((dir_ / "broken.ttf").string(), 30), nullptr);
    EXPECT_EQ(backend.open_font_file((dir_ / "missing.ttf").string(), 30), nullptr);
    // A folder is refused like a broken or missing file: a null font and no exception.
    EXPECT_EQ(backend.open_font_file(dir_.string(), 30), nullptr);
}

// The real backend, recording which font sources the chain asks; the installed
// families can be hidden to stand for a system without the Korean family.
class RecordingBackend : public media::SdlBackend {
public:
    bool hide_installed = false;
    // Each override adds its entry before it tries to open anything, so attempts that fail are
    // listed as well, in the order they were made.
    std::vector<std::string> calls;

    std::unique_ptr<media::Font> open_font_file(const std::string& path, int size) override {
        calls.push_back("file " + path);
        return SdlBackend::open_font_file(path, size);
    }
    std::unique_ptr<media::Font> open_installed_font(const std::string& key, int size) override {
        calls.push_back("installed " + key);
        // The call has been noted already, so a hidden family looks to the chain like one that is
        // not installed, yet the test still sees that it was asked for.
        return hide_installed ? nullptr : SdlBackend::open_installed_font(key, size);
    }
    std::unique_ptr<media::Font> open_builtin_font(int size) override {
        calls.push_back("builtin " + std::to_string(size));
        return SdlBackend::open_builtin_font(size);
    }
};

using UiFont = FontFolder;

TEST_F(UiFont, FallsBackFromFileToFamilyToBuiltin) {
    const fs::path in_assets = fs::path("assets") / "fonts";
    struct Case {
        const char* what;
        std::map<fs::path, std::string> files;  // empty source: a broken file
        bool hide_installed;
        std::vector<std::string> calls;          // "$" stands for the folder
        const char* family;
    };
    // Within a case each working file holds a different family, so the name shows which one was
    // opened. NanumGothic is also the built-in font's family; there the list of calls tells the
    // two apart.
    const Case cases[] = {
        {"all three candidates: the one under assets/fonts",
         {{in_assets / "malgun.ttf", "NanumGothic.ttf"}, {"malgun.ttf", "NanumMyeongjo.ttf"},
          {"NotoSansKR-VF.ttf", "NanumBarunGothic.ttf"}},
         false, {"file $/assets/fonts/malgun.ttf"}, "NanumGothic"},
        {"malgun.ttf in the folder before NotoSansKR-VF.ttf",
         {{"malgun.ttf", "NanumMyeongjo.ttf"}, {"NotoSansKR-VF.ttf", "NanumBarunGothic.ttf"}},
         false, {"file $/malgun.ttf"}, "NanumMyeongjo"},
        {"NotoSansKR-VF.ttf in the folder",
         {{"NotoSansKR-VF.ttf", "NanumBarunGothic.ttf"}, {in_assets / "NotoSansKR-VF.ttf", "NanumMyeongjo.ttf"}},
         false, {"file $/NotoSansKR-VF.ttf"}, "NanumBarunGothic"},
        {"NotoSansKR-VF.ttf under assets/fonts is not a candidate",
         {{in_assets / "NotoSansKR-VF.ttf", "NanumMyeongjo.ttf"}},
         false, {"installed notosanscjkkr"}, "Noto Sans CJK KR"},
        {"a broken first candidate goes to the family, not to the next file",
         {{in_assets / "malgun.ttf", ""}, {"malgun.ttf", "NanumMyeongjo.ttf"}},
         false, {"file $/assets/fonts/malgun.ttf", "installed notosanscjkkr"}, "Noto Sans CJK KR"},
        {"no file and no family: the built-in font", {}, true, {"installed notosanscjkkr", "builtin 34"},
         "NanumGothic"},
        {"broken file and no family", {{"NotoSansKR-VF.ttf", ""}}, true,
         {"file $/NotoSansKR-VF.ttf", "installed notosanscjkkr", "builtin 34"}, "NanumGothic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the case before would otherwise remain as candidates. remove_all deletes the
        // folder itself too, so it is made again.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& [relative, source] : c.files) place(relative, source);
        // A new backend for each case, so the list of calls starts empty.
        RecordingBackend backend;
        backend.hide_installed = c.hide_installed;

        const auto font = load_ui_font(backend, 34, dir_);

        std::vector<std::string> expected;
        for (std::string call : c.calls) {
            // "file $/malgun.ttf" becomes "file ", the folder's path and "/malgun.ttf". Entries
            // without "$", such as "builtin 34", stay as they are.
            if (const auto at = call.find('$'); at != std::string::npos) call.replace(at, 1, dir_.string());
            expected.push_back(call);
        }
        // The whole list must match, in order and without extras. A candidate that does not exist
        // must therefore not reach open_font_file at all, while a broken one appears and is
        // followed by the installed family.
        EXPECT_EQ(backend.calls, expected);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(as_sdl(font).family_name(), c.family);
        EXPECT_EQ(font->pixel_size(), 34);
        expect_hangul(font);
    }
}

}  // namespace
}  // namespace kelmiro
