// Drives the browser backend's real parts on a page of its own and publishes what it
// measured as window.__kelProbe; backend.test.mjs checks the numbers and the canvas.
#include <emscripten.h>

#include <string>

#include "text/json_text.hpp"
#include "media/web/web_backend.hpp"

namespace {

using kelmiro::JsonObject;
using kelmiro::JsonValue;

// What a font says of itself and of one rendering.
JsonValue describe(const media::Font* font, const std::string& text) {
    if (font == nullptr) return nullptr;
    const media::Image image = font->render(text, {52, 52, 48});
    long long inked = 0, opaque = 0;
    unsigned long long opaque_rgb = 0;
    for (std::uint32_t px : image.pixels) {
        if ((px >> 24) > 0) ++inked;
        if ((px >> 24) == 255) {
            ++opaque;
            opaque_rgb = px & 0xFFFFFF;
        }
    }
    return JsonObject{
        {"pixelSize", font->pixel_size()},
        {"lineSize", font->line_size()},
        {"width", font->size(text).width},
        {"height", font->size(text).height},
        {"emptyWidth", font->size("").width},
        {"emptyRenderWidth", font->render("", {0, 0, 0}).width},
        {"imageWidth", image.width},
        {"imageHeight", image.height},
        {"inked", inked},
        {"opaque", opaque},
        {"opaqueRgb", static_cast<long long>(opaque_rgb)},
        {"mmmWidth", font->size("mmmmmmmmmm").width},
    };
}

// clang-format off
EM_JS(void, kel_publish_probe, (const char* json), { window.__kelProbe = JSON.parse(UTF8ToString(json)); });
// clang-format on

}  // namespace

int main() {
    media::WebBackend backend;
    backend.start();
    media::Screen& screen = backend.open_window(400, 300, false);
    backend.set_caption("probe 한글");

    screen.fill({252, 251, 245});
    // A radius beyond half the smaller side is reduced to fit: a 100 x 60 pill.
    screen.fill_rounded_rect({10, 10, 100, 60}, {255, 0, 0}, 500);
    // Outline 4 wide inside its rectangle.
    screen.stroke_rounded_rect({150, 10, 100, 60}, {0, 0, 255}, 12, 4);
    // A band as wide as half the shape fills it.
    screen.stroke_rounded_rect({270, 10, 8, 40}, {0, 128, 0}, 2, 4);
    // Straight alpha: opaque green, half-transparent black, fully transparent red.
    media::Image picture(3, 1);
    picture.pixels = {0xFF00FF00u, 0x80000000u, 0x00FF0000u};
    screen.blit(picture, 10, 100);
    // Nothing to draw for empty rectangles and pictures.
    screen.fill_rounded_rect({300, 100, 0, 20}, {255, 0, 0}, 4);
    screen.blit(media::Image(), 300, 100);
    screen.present();

    auto builtin = backend.open_builtin_font(34);
    auto installed = backend.open_installed_font("notosanscjkkr", 34);
    auto unknown = backend.open_installed_font("nosuchfamily", 34);
    // A family the game knows that this machine lacks (a Windows one).
    auto absent = backend.open_installed_font("malgungothic", 34);
    auto file = backend.open_font_file("/fonts/DejaVuSans.ttf", 34);
    auto file_again = backend.open_font_file("/fonts/DejaVuSans.ttf", 20);
    auto not_font = backend.open_font_file("/fonts/not-a-font.ttf", 34);
    auto missing = backend.open_font_file("/fonts/missing.ttf", 34);

    const JsonObject result{
        {"builtin", describe(builtin.get(), "한글 Kelmiro")},
        {"installed", describe(installed.get(), "한글 Kelmiro")},
        {"unknown", describe(unknown.get(), "x")},
        {"absent", describe(absent.get(), "x")},
        {"file", describe(file.get(), "Kelmiro")},
        {"fileAgain", describe(file_again.get(), "Kelmiro")},
        {"notFont", describe(not_font.get(), "x")},
        {"missing", describe(missing.get(), "x")},
        {"screen", JsonObject{{"width", screen.width()}, {"height", screen.height()}}},
        {"missingImage", backend.load_image("/fonts/missing.png").has_value()},
        {"textImage", backend.load_image("/fonts/not-a-font.ttf").has_value()},
    };
    kel_publish_probe(kelmiro::to_json_text(result).c_str());
    backend.shutdown();
    return 0;
}
