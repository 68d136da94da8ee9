// The browser build's Font: a CSS font measured and rendered with Canvas 2D text.
// The canvas shows no text in this build, but the renderer measures with these fonts
// and anything it renders is a real antialiased image. Browser build only.
#pragma once

#include <memory>
#include <string>

#include "media/font.hpp"

namespace media {

class CanvasFont : public Font {
public:
    // css_family: a CSS font-family list, such as "\"Noto Sans CJK KR\"" or "sans-serif".
    CanvasFont(std::string css_family, int pixel_size);

    int line_size() const override { return line_size_; }
    int pixel_size() const override { return pixel_size_; }
    Size size(std::string_view utf8) const override;
    Image render(std::string_view utf8, Color color) const override;

    const std::string& css_font() const { return css_font_; }

private:
    std::string css_font_;
    int pixel_size_;
    int line_size_;
    int ascent_;
};

// The installed family whose key (lower case, letters and digits only) is family_key,
// when the browser has it; nullptr otherwise.
std::unique_ptr<Font> open_installed_canvas_font(const std::string& family_key, int size);
// Looks for that family now, ahead of its first opening: the browser's first look at its
// fonts takes a while, which a page that waits for something else can spend at once.
void look_for_installed_canvas_font(const std::string& family_key);
// A TrueType or OpenType file of the program's file system, registered with the page
// under a name of its own; nullptr when the file is missing or the browser rejects it.
std::unique_ptr<Font> open_canvas_font_file(const std::string& path, int size);
// The browser's own sans-serif face; it always opens.
std::unique_ptr<Font> open_builtin_canvas_font(int size);

}  // namespace media
