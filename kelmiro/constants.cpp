/*
 * Turns a measured display size into the window size and the three font sizes kept in globals.
 * load_settings starts the chain: settings_for_display gets the size from get_optimal_screen_size,
 * derives the fonts from its height, and the result overwrites the globals. Their initial values
 * equal the result for 1440 x 900.
 */
#include "constants.hpp"

#include <algorithm>
#include <ostream>

namespace kelmiro {

std::ostream& operator<<(std::ostream& out, State state) { return out << state_name(state); }

int SCREEN_WIDTH = 1440;
int SCREEN_HEIGHT = 900;
int FONT_SIZE_LARGE = 67;
int FONT_SIZE_MEDIUM = 49;
int FONT_SIZE_SMALL = 34;

media::Size get_optimal_screen_size(std::optional<media::Size> display, bool web) {
    if (web || !display) return {1440, 900};
    // A 1366 x 768 display gives 1306 x 740: the margin would leave a height of 678, which the
    // lower bound raises.
    return {std::min(1440, std::max(1100, display->width - 60)), std::min(900, std::max(740, display->height - 90))};
}

ScreenSettings settings_for_display(std::optional<media::Size> display, bool web) {
    const media::Size size = get_optimal_screen_size(display, web);
    // Integer parts of height x factor, computed in integers so no rounding of the factor creeps in.
    return {size.width, size.height, std::max(52, size.height * 75 / 1000), std::max(38, size.height * 55 / 1000),
            std::max(28, size.height * 38 / 1000)};
}

void load_settings(std::optional<media::Size> display) {
    const ScreenSettings s = settings_for_display(display);
    SCREEN_WIDTH = s.width;
    SCREEN_HEIGHT = s.height;
    FONT_SIZE_LARGE = s.font_large;
    FONT_SIZE_MEDIUM = s.font_medium;
    FONT_SIZE_SMALL = s.font_small;
}

LevelConfig get_level_config(int level_index) {
    if (level_index <= 6) return {1};
    if (level_index <= 13) return {2};
    return {3};
}

}  // namespace kelmiro
