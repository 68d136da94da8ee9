// Canvas text: measureText for widths and the face's ascent and descent, fillText on
// an offscreen canvas read back with getImageData for rendering.
#include "media/web/canvas_font.hpp"

#include <emscripten.h>

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "media/web/canvas_screen.hpp"

namespace media {

// clang-format off
EM_JS(void, kel_font_metrics, (const char* font, double* out), {
    if (!Module.kelText) {
        var c = document.createElement('canvas');
        Module.kelText = { canvas: c, ctx: c.getContext('2d', { willReadFrequently: true }) };
    }
    var ctx = Module.kelText.ctx;
    ctx.font = UTF8ToString(font);
    var m = ctx.measureText('Hg\uD55C\uAE00');
    var ascent = m.fontBoundingBoxAscent, descent = m.fontBoundingBoxDescent;
    // Browsers without font-box metrics: the glyph box of tall and deep letters.
    if (!(ascent > 0)) ascent = m.actualBoundingBoxAscent;
    if (!(descent >= 0)) descent = m.actualBoundingBoxDescent;
    HEAPF64[out >> 3] = ascent;
    HEAPF64[(out >> 3) + 1] = descent;
});

EM_JS(double, kel_font_text_width, (const char* font, const char* text, int length), {
    var ctx = Module.kelText.ctx;
    ctx.font = UTF8ToString(font);
    return ctx.measureText(UTF8ToString(text, length)).width;
});

EM_JS(void, kel_font_render, (const char* font, const char* text, int length, int ascent, int r, int g, int b,
                              unsigned char* out, int w, int h), {
    var k = Module.kelText;
    k.canvas.width = w;
    k.canvas.height = h;
    var ctx = k.ctx;  // resizing reset its state
    ctx.font = UTF8ToString(font);
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = 'rgb(' + r + ',' + g + ',' + b + ')';
    ctx.fillText(UTF8ToString(text, length), 0, ascent);
    HEAPU8.set(ctx.getImageData(0, 0, w, h).data, out);
});

// Two generic fallbacks of different widths: a family the browser has draws both alike.
// Each family is measured once: the game opens its font at several sizes.
EM_JS(int, kel_font_family_present, (const char* family), {
    if (!Module.kelText) {
        var c = document.createElement('canvas');
        Module.kelText = { canvas: c, ctx: c.getContext('2d', { willReadFrequently: true }) };
    }
    var ctx = Module.kelText.ctx;
    var name = JSON.stringify(UTF8ToString(family));
    var known = Module.kelText.present = Module.kelText.present || {};
    if (known[name] !== undefined) return known[name];
    var sample = 'mmmmlli \uD55C\uAE00 WWw 0123', latin = 'mmmmlli WWw 0123';
    ctx.font = '48px ' + name + ', monospace';
    var a = ctx.measureText(sample).width, own = ctx.measureText(latin).width;
    ctx.font = '48px ' + name + ', serif';
    if (ctx.measureText(sample).width !== a) return known[name] = 0;
    // Both fallbacks alike can also mean one font behind both: the family's letters
    // differ from it. Latin letters only, so no fallback for Hangul is looked for.
    ctx.font = '48px monospace';
    return known[name] = ctx.measureText(latin).width !== own ? 1 : 0;
});

EM_JS(int, kel_font_register_file, (const char* path, const char* family), {
    try {
        var bytes = FS.readFile(UTF8ToString(path));
        // Chromium and Firefox parse font data synchronously; anything else counts as a failure.
        var face = new FontFace(UTF8ToString(family), bytes);
        if (face.status !== 'loaded') return 0;
        document.fonts.add(face);
        return 1;
    } catch (e) {
        return 0;
    }
});
// clang-format on

CanvasFont::CanvasFont(std::string css_family, int pixel_size)
    : css_font_(std::to_string(pixel_size) + "px " + std::move(css_family)), pixel_size_(pixel_size) {
    double metrics[2] = {0, 0};
    kel_font_metrics(css_font_.c_str(), metrics);
    ascent_ = static_cast<int>(std::ceil(metrics[0]));
    line_size_ = static_cast<int>(std::ceil(metrics[0] + metrics[1]));
    if (line_size_ <= 0) line_size_ = pixel_size;
    if (ascent_ <= 0) ascent_ = pixel_size * 4 / 5;
}

Size CanvasFont::size(std::string_view utf8) const {
    if (utf8.empty()) return {0, line_size_};
    const double width = kel_font_text_width(css_font_.c_str(), utf8.data(), static_cast<int>(utf8.size()));
    return {static_cast<int>(std::ceil(width)), line_size_};
}

Image CanvasFont::render(std::string_view utf8, Color color) const {
    const Size s = size(utf8);
    if (s.width <= 0) return Image(0, s.height);
    std::vector<unsigned char> rgba(static_cast<std::size_t>(s.width) * s.height * 4);
    kel_font_render(css_font_.c_str(), utf8.data(), static_cast<int>(utf8.size()), ascent_, color.r, color.g, color.b,
                    rgba.data(), s.width, s.height);
    return rgba_to_argb(rgba.data(), s.width, s.height);
}

namespace {

// Family names as the browser knows them, for the keys the game asks for.
struct KnownFamily {
    const char* key;
    const char* family;
};
constexpr KnownFamily KNOWN_FAMILIES[] = {
    {"notosanscjkkr", "Noto Sans CJK KR"},
    {"malgungothic", "Malgun Gothic"},
    {"applegothic", "AppleGothic"},
};

std::string css_quoted(const std::string& family) {
    std::string out = "\"";
    for (char c : family) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::unique_ptr<Font> open_installed_canvas_font(const std::string& family_key, int size) {
    for (const KnownFamily& known : KNOWN_FAMILIES) {
        if (family_key != known.key) continue;
        if (!kel_font_family_present(known.family)) return nullptr;
        return std::make_unique<CanvasFont>(css_quoted(known.family), size);
    }
    return nullptr;
}

void look_for_installed_canvas_font(const std::string& family_key) {
    for (const KnownFamily& known : KNOWN_FAMILIES)
        if (family_key == known.key) kel_font_family_present(known.family);
}

std::unique_ptr<Font> open_canvas_font_file(const std::string& path, int size) {
    // One page-wide name per file, so a font opened at several sizes is registered once.
    static std::vector<std::string> registered;
    std::string family;
    for (std::size_t i = 0; i < registered.size(); ++i)
        if (registered[i] == path) family = "kelmiro-file-" + std::to_string(i);
    if (family.empty()) {
        family = "kelmiro-file-" + std::to_string(registered.size());
        if (!kel_font_register_file(path.c_str(), family.c_str())) return nullptr;
        registered.push_back(path);
    }
    return std::make_unique<CanvasFont>(css_quoted(family), size);
}

std::unique_ptr<Font> open_builtin_canvas_font(int size) { return std::make_unique<CanvasFont>("sans-serif", size); }

}  // namespace media
