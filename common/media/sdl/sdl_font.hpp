// media::Font on SDL2_ttf. Each open font holds its own reference on SDL_ttf
// (TTF_Init is counted), so a font that outlives the backend's shutdown stays usable
// and closes safely.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "media/font.hpp"

typedef struct _TTF_Font TTF_Font;

namespace media {

class SdlFont : public Font {
public:
    // index picks one face of a font collection (.ttc). nullptr on any failure.
    static std::unique_ptr<SdlFont> open_file(const std::string& path, int size, long index = 0);
    // The bytes must stay alive as long as the font; nullptr on any failure.
    static std::unique_ptr<SdlFont> open_memory(const void* data, std::size_t length, int size);

    ~SdlFont() override;
    SdlFont(const SdlFont&) = delete;
    SdlFont& operator=(const SdlFont&) = delete;

    int line_size() const override;
    int pixel_size() const override { return size_; }
    Size size(std::string_view utf8) const override;
    Image render(std::string_view utf8, Color color) const override;
    std::shared_ptr<const Image> render_shared(std::string_view utf8, Color color) const override;

    // The face's family and style names as the font file states them.
    std::string family_name() const;
    std::string style_name() const;
    bool has_glyph(char32_t codepoint) const;

private:
    SdlFont(TTF_Font* font, int size) : font_(font), size_(size) {}

    TTF_Font* font_;
    int size_;
    // Renderings already made, by colour and text: the screens draw the same few texts
    // every frame. Handed out shared, so a frame that keeps them costs no copy. Emptied when full.
    mutable std::unordered_map<std::string, std::shared_ptr<const Image>> rendered_;
    mutable std::size_t rendered_bytes_ = 0;
    // Sizes already measured: wrapping measures the same candidate lines every frame,
    // and each measurement walks FreeType's glyphs. Emptied when full.
    mutable std::unordered_map<std::string, Size> measured_;
};

// The Korean-capable font compiled into the program.
struct EmbeddedFontData {
    const unsigned char* data;
    std::size_t size;
};
EmbeddedFontData builtin_font_data();

}  // namespace media
