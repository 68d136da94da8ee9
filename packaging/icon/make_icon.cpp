// Draws the game's application icon with the project's own rasteriser and writes it as
// PNG files in the layout of an icon theme: <folder>/<size>x<size>/apps/kelmiro.png.
// A build tool of the desktop package; SDL2_image only encodes the finished pixels.
// With --maskable it writes kelmiro-maskable.png instead: the same drawing shrunk into
// the middle of a square filled to its edges, so that a launcher may cut any shape out
// of it (a circle of 80 % of the side keeps the whole drawing).
//   kelmiro_icon [--maskable] <folder> <size>...
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "media/pixel_screen.hpp"

namespace {

namespace fs = std::filesystem;
using media::Color;
using media::Rect;

// The game's own palette: its green for a right answer, its gold focus ring and panels.
constexpr Color TILE{76, 140, 84};
constexpr Color CARD{255, 255, 255};
constexpr Color INK{110, 110, 102};
constexpr Color BUTTON{245, 242, 230};
constexpr Color BUTTON_EDGE{196, 186, 152};
constexpr Color RING{238, 186, 88};
constexpr Color COIN{238, 186, 88};
constexpr Color COIN_EDGE{146, 124, 72};

// The drawing is laid out on a 256 grid and placed on whole pixels of the real size,
// edges rounded alike so that neighbouring shapes keep their gaps at every size.
// A maskable icon lays it out at a smaller scale (in percent), moved by (dx, dy) grid units.
class Grid {
public:
    explicit Grid(int size, int percent = 100, int dx = 0, int dy = 0)
        : scaled_(size * percent), shift_x_(dx * size * 100), shift_y_(dy * size * 100) {}
    int at(int v) const { return (v * scaled_ + 12800) / 25600; }
    Rect rect(int x, int y, int w, int h) const {
        return {x_at(x), y_at(y), x_at(x + w) - x_at(x), y_at(y + h) - y_at(y)};
    }
    // At least one pixel, so that thin lines survive the smallest size.
    int line(int v) const { return std::max(1, at(v)); }

private:
    int x_at(int v) const { return (v * scaled_ + shift_x_ + 12800) / 25600; }
    int y_at(int v) const { return (v * scaled_ + shift_y_ + 12800) / 25600; }
    int scaled_, shift_x_, shift_y_;
};

// The drawing spans (24, 28)-(226, 188) of the grid: at 78 % and moved so that its middle
// is the square's, its farthest corner lies 101 units from the middle, inside the 102 of
// the circle a launcher keeps.
constexpr int MASKABLE_PERCENT = 78;
constexpr int MASKABLE_DX = 31, MASKABLE_DY = 44;

const Rect TILE_RECT_256{8, 8, 240, 240};
constexpr int TILE_RADIUS_256 = 52;

// The icon's colours; the rounded tile's own coverage comes separately as its alpha.
void draw_icon(media::Screen& screen, const Grid& g) {
    screen.fill(TILE);
    screen.fill_rounded_rect(g.rect(8, 8, 240, 240), TILE, g.at(TILE_RADIUS_256));

    // The receipt: three shop items on a card.
    screen.fill_rounded_rect(g.rect(32, 36, 150, 82), CARD, g.at(14));
    screen.fill_rounded_rect(g.rect(50, 54, 92, 12), INK, g.at(6));
    screen.fill_rounded_rect(g.rect(50, 74, 70, 12), INK, g.at(6));
    screen.fill_rounded_rect(g.rect(50, 94, 84, 12), INK, g.at(6));

    // The change handed back: a coin over the card's corner.
    screen.fill_rounded_rect(g.rect(150, 28, 76, 76), COIN, g.at(38));
    screen.stroke_rounded_rect(g.rect(150, 28, 76, 76), COIN_EDGE, g.at(38), g.line(6));
    screen.stroke_rounded_rect(g.rect(168, 46, 40, 40), COIN_EDGE, g.at(20), g.line(5));

    // Four answers, the first one with the focus ring the game draws.
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 2; ++col) {
            const Rect button = g.rect(32 + col * 100, 140 + row * 50, 92, 40);
            screen.fill_rounded_rect(button, BUTTON, g.at(10));
            screen.stroke_rounded_rect(button, BUTTON_EDGE, g.at(10), g.line(3));
        }
    }
    screen.stroke_rounded_rect(g.rect(24, 132, 108, 56), RING, g.at(16), g.line(7));
}

// Coverage of the rounded tile, 0..255 per pixel.
std::vector<std::uint8_t> tile_alpha(int size, const Grid& g) {
    media::SoftwareScreen mask(size, size);
    mask.fill(Color{0, 0, 0});
    mask.fill_rounded_rect(g.rect(8, 8, 240, 240), Color{255, 255, 255}, g.at(TILE_RADIUS_256));
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) alpha[static_cast<std::size_t>(y) * size + x] = mask.color_at(x, y).r;
    return alpha;
}

bool write_icon(const fs::path& folder, int size, bool maskable) {
    const Grid grid = maskable ? Grid(size, MASKABLE_PERCENT, MASKABLE_DX, MASKABLE_DY) : Grid(size);
    media::SoftwareScreen colours(size, size);
    draw_icon(colours, grid);
    // A maskable icon is opaque to its edges; the launcher's mask gives it its shape.
    const std::vector<std::uint8_t> alpha =
        maskable ? std::vector<std::uint8_t>(static_cast<std::size_t>(size) * size, 255) : tile_alpha(size, grid);

    std::vector<std::uint32_t> argb(static_cast<std::size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * size + x;
            argb[i] = (std::uint32_t{alpha[i]} << 24) | (colours.pixel(x, y) & 0x00FFFFFFu);
        }
    }

    const fs::path dir = folder / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code error;
    fs::create_directories(dir, error);
    if (error) {
        std::cerr << "kelmiro_icon: cannot create " << dir << ": " << error.message() << '\n';
        return false;
    }
    const fs::path file = dir / (maskable ? "kelmiro-maskable.png" : "kelmiro.png");
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), size, size, 32, size * 4,
                                                              SDL_PIXELFORMAT_ARGB8888);
    const bool saved = surface != nullptr && IMG_SavePNG(surface, file.string().c_str()) == 0;
    if (!saved) std::cerr << "kelmiro_icon: cannot write " << file << ": " << SDL_GetError() << '\n';
    SDL_FreeSurface(surface);
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    const bool maskable = argc > 1 && std::string(argv[1]) == "--maskable";
    const int first = maskable ? 2 : 1;
    if (argc < first + 2) {
        std::cerr << "usage: kelmiro_icon [--maskable] <folder> <size>...\n";
        return 2;
    }
    bool ok = true;
    for (int i = first + 1; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size < 16 || size > 1024) {
            std::cerr << "kelmiro_icon: size " << argv[i] << " is not between 16 and 1024\n";
            return 2;
        }
        ok = write_icon(argv[first], size, maskable) && ok;
    }
    return ok ? 0 : 1;
}
