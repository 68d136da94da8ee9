// SDL2_ttf fonts converted to the project's Image; see sdl_font.hpp.
#include "media/sdl/sdl_font.hpp"

#include <cstdint>
#include <utility>

#include <SDL.h>
#include <SDL_ttf.h>

#include "media/sdl/surface_image.hpp"

namespace media {

namespace {

// The font's own reference on SDL_ttf, taken before opening and returned after closing.
bool acquire_ttf() { return TTF_Init() == 0; }
void release_ttf() { TTF_Quit(); }

}  // namespace

std::unique_ptr<SdlFont> SdlFont::open_file(const std::string& path, int size, long index) {
    if (size <= 0 || !acquire_ttf()) return nullptr;
    TTF_Font* font = TTF_OpenFontIndex(path.c_str(), size, index);
    if (font == nullptr) {
        release_ttf();
        return nullptr;
    }
    return std::unique_ptr<SdlFont>(new SdlFont(font, size));
}

std::unique_ptr<SdlFont> SdlFont::open_memory(const void* data, std::size_t length, int size) {
    if (size <= 0 || length > static_cast<std::size_t>(INT32_MAX) || !acquire_ttf()) return nullptr;
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(length));
    // freesrc = 1: the font closes the reader, also when opening fails.
    TTF_Font* font = source ? TTF_OpenFontRW(source, 1, size) : nullptr;
    if (font == nullptr) {
        release_ttf();
        return nullptr;
    }
    return std::unique_ptr<SdlFont>(new SdlFont(font, size));
}

SdlFont::~SdlFont() {
    TTF_CloseFont(font_);
    release_ttf();
}

int SdlFont::line_size() const { return TTF_FontLineSkip(font_); }

Size SdlFont::size(std::string_view utf8) const {
    if (utf8.empty()) return {0, TTF_FontHeight(font_)};
    std::string text(utf8);
    if (const auto found = measured_.find(text); found != measured_.end()) return found->second;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(font_, text.c_str(), &w, &h) != 0) return {0, TTF_FontHeight(font_)};
    // The guide's wrapping measures a few thousand candidates; far more means texts come and go.
    constexpr std::size_t MAX_MEASURED = 8192;
    if (measured_.size() >= MAX_MEASURED) measured_.clear();
    measured_.emplace(std::move(text), Size{w, h});
    return {w, h};
}

Image SdlFont::render(std::string_view utf8, Color color) const { return *render_shared(utf8, color); }

std::shared_ptr<const Image> SdlFont::render_shared(std::string_view utf8, Color color) const {
    if (utf8.empty()) return std::make_shared<const Image>(0, TTF_FontHeight(font_));
    std::string key{static_cast<char>(color.r), static_cast<char>(color.g), static_cast<char>(color.b)};
    key.append(utf8);
    if (const auto found = rendered_.find(key); found != rendered_.end()) return found->second;

    const std::string text(utf8);
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font_, text.c_str(), SDL_Color{color.r, color.g, color.b, 255});
    std::optional<Image> converted;
    if (rendered != nullptr) {
        converted = image_from_surface(rendered);
        SDL_FreeSurface(rendered);
    }
    if (!converted) return std::make_shared<const Image>(0, TTF_FontHeight(font_));
    find_ink(*converted);
    auto image = std::make_shared<const Image>(std::move(*converted));

    // A screen's worth of texts (the guide shows the most); new questions and the guide's
    // rows come and go. Each font holds at most 4 MB, so a game's peak memory grows little.
    constexpr std::size_t MAX_TEXTS = 64, MAX_BYTES = 4 << 20;
    const std::size_t bytes = image->pixels.size() * sizeof(std::uint32_t);
    if (rendered_.size() >= MAX_TEXTS || rendered_bytes_ + bytes > MAX_BYTES) {
        rendered_.clear();
        rendered_bytes_ = 0;
    }
    if (bytes <= MAX_BYTES) {
        rendered_bytes_ += bytes;
        rendered_.emplace(std::move(key), image);
    }
    return image;
}

std::string SdlFont::family_name() const {
    const char* name = TTF_FontFaceFamilyName(font_);
    return name ? name : "";
}

std::string SdlFont::style_name() const {
    const char* name = TTF_FontFaceStyleName(font_);
    return name ? name : "";
}

bool SdlFont::has_glyph(char32_t codepoint) const { return TTF_GlyphIsProvided32(font_, codepoint) != 0; }

}  // namespace media
