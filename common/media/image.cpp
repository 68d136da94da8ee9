// Area-averaging (box filter) resampling of straight-alpha ARGB pictures.
// Colours are weighed by their alpha while averaging, so transparent pixels lend
// no colour to their neighbours. Plain arithmetic only; no platform headers.
#include "media/image.hpp"

#include <algorithm>
#include <cstdint>

namespace media {

namespace {

// One target pixel's share of source pixels along an axis. Coordinates are scaled so
// that both grids are whole: source pixel i spans [i * target, (i + 1) * target) and
// target pixel t spans [t * source, (t + 1) * source); weights are exact overlaps.
struct Tap {
    int index;
    std::uint64_t weight;
};

std::vector<std::vector<Tap>> taps(int source, int target) {
    std::vector<std::vector<Tap>> out(static_cast<std::size_t>(target));
    for (int t = 0; t < target; ++t) {
        long long lo = static_cast<long long>(t) * source, hi = lo + source;
        for (long long i = lo / target; i < source && i * target < hi; ++i) {
            long long overlap = std::min(hi, (i + 1) * target) - std::max(lo, i * target);
            if (overlap > 0) out[static_cast<std::size_t>(t)].push_back({static_cast<int>(i), std::uint64_t(overlap)});
        }
    }
    return out;
}

// Alpha and alpha-weighted colour channels.
struct Sum {
    std::uint64_t a = 0, r = 0, g = 0, b = 0;
};

}  // namespace

void find_ink(Image& image) {
    image.ink.assign(static_cast<std::size_t>(std::max(image.height, 0)), InkSpan{});
    for (int y = 0; y < image.height; ++y) {
        const std::uint32_t* row = image.pixels.data() + static_cast<std::size_t>(y) * image.width;
        int first = 0, last = image.width;
        while (first < last && (row[first] >> 24) == 0) ++first;
        while (last > first && (row[last - 1] >> 24) == 0) --last;
        image.ink[static_cast<std::size_t>(y)] = {first, last};
    }
}

Image scale_smooth(const Image& source, int width, int height) {
    if (width <= 0 || height <= 0) return Image();
    Image out(width, height);
    if (source.empty()) return out;

    const auto across = taps(source.width, width);
    const auto down = taps(source.height, height);

    // Horizontal pass over every source row, then vertical pass over its results.
    std::vector<Sum> rows(static_cast<std::size_t>(width) * source.height);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < width; ++x) {
            Sum& s = rows[static_cast<std::size_t>(y) * width + x];
            for (const Tap& tap : across[static_cast<std::size_t>(x)]) {
                std::uint32_t p = source.at(tap.index, y);
                std::uint64_t aw = std::uint64_t(p >> 24) * tap.weight;
                s.a += aw;
                s.r += ((p >> 16) & 0xFF) * aw;
                s.g += ((p >> 8) & 0xFF) * aw;
                s.b += (p & 0xFF) * aw;
            }
        }

    const std::uint64_t area = std::uint64_t(source.width) * std::uint64_t(source.height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Sum s;
            for (const Tap& tap : down[static_cast<std::size_t>(y)]) {
                const Sum& h = rows[static_cast<std::size_t>(tap.index) * width + x];
                s.a += h.a * tap.weight;
                s.r += h.r * tap.weight;
                s.g += h.g * tap.weight;
                s.b += h.b * tap.weight;
            }
            if (s.a == 0) continue;  // wholly transparent: stays 0
            auto round_div = [](std::uint64_t n, std::uint64_t d) { return std::uint32_t((n + d / 2) / d); };
            std::uint32_t a = round_div(s.a, area);
            if (a == 0) continue;
            out.pixels[static_cast<std::size_t>(y) * width + x] =
                (a << 24) | (round_div(s.r, s.a) << 16) | (round_div(s.g, s.a) << 8) | round_div(s.b, s.a);
        }
    return out;
}

}  // namespace media
