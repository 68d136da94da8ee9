// The game's fixed numbers and tables: screen and font sizes, frame rate, palette,
// the shape of a game, state names, the shop and the items-per-level rule.
// Only the screen size depends on the machine; it is fixed once at start.
#pragma once

#include <array>
#include <iosfwd>
#include <optional>
#include <string_view>

#include "media/geometry.hpp"

namespace kelmiro {

using media::Color;

// Set once by load_settings() before the game object exists; read-only afterwards.
extern int SCREEN_WIDTH;
extern int SCREEN_HEIGHT;
extern int FONT_SIZE_LARGE;
extern int FONT_SIZE_MEDIUM;
extern int FONT_SIZE_SMALL;

inline constexpr int FPS = 60;
// A resting frame loop still wakes this often (ms), for whatever reaches it without
// waking it, such as a stop signal taken by another thread.
inline constexpr int REST_LONGEST_MS = 250;
inline constexpr int TOTAL_LEVELS = 20;
inline constexpr int TRIALS_PER_LEVEL = 5;
inline constexpr int FEEDBACK_DURATION = 72;
inline constexpr int OPTION_COUNT = 4;

// True in the browser build, fixed at compile time: CMake sets KELMIRO_BROWSER_BUILD to
// 1 there and to 0 in every other build, so a target without it does not compile.
inline constexpr bool IS_WEB_PLATFORM = KELMIRO_BROWSER_BUILD != 0;

struct ScreenSettings {
    int width, height, font_large, font_medium, font_small;
    friend bool operator==(const ScreenSettings&, const ScreenSettings&) = default;
};

// The screen size for a measured desktop display mode; nothing (a failed query) and the
// browser build give 1440 x 900. The font sizes follow from the height.
ScreenSettings settings_for_display(std::optional<media::Size> display, bool web = IS_WEB_PLATFORM);
media::Size get_optimal_screen_size(std::optional<media::Size> display, bool web = IS_WEB_PLATFORM);

// Fixes the globals above from a display measurement (see settings_for_display).
void load_settings(std::optional<media::Size> display);

namespace COLORS {
inline constexpr Color WHITE{255, 255, 255};
inline constexpr Color BLACK{52, 52, 48};
inline constexpr Color DARK_GRAY{110, 110, 102};
inline constexpr Color LIGHT_GRAY{240, 238, 230};
inline constexpr Color BACKGROUND{252, 251, 245};
inline constexpr Color PANEL{245, 242, 230};
inline constexpr Color PANEL_BORDER{196, 186, 152};
inline constexpr Color SUCCESS{94, 154, 88};
inline constexpr Color ERROR{206, 100, 84};
inline constexpr Color ACCENT{238, 186, 88};
inline constexpr Color HEADER{146, 124, 72};
inline constexpr Color SOFT_BLUE{244, 240, 226};
}  // namespace COLORS

namespace GAME_STATES {
inline constexpr std::string_view MENU = "menu";
inline constexpr std::string_view PLAYING = "playing";
inline constexpr std::string_view FEEDBACK = "feedback";
inline constexpr std::string_view LEVEL_COMPLETE = "level_complete";
inline constexpr std::string_view GAME_COMPLETE = "game_complete";
inline constexpr std::string_view LICENSE = "license";
}  // namespace GAME_STATES

// The game's states, named as GAME_STATES names them; the browser overlay also knows
// game_over, which this game never enters and its table therefore lacks.
enum class State { menu, playing, feedback, level_complete, game_complete, license, game_over };

// The state's name, wherever it is text (the overlay's table, scene names, messages).
constexpr std::string_view state_name(State state) {
    switch (state) {
        case State::menu: return GAME_STATES::MENU;
        case State::playing: return GAME_STATES::PLAYING;
        case State::feedback: return GAME_STATES::FEEDBACK;
        case State::level_complete: return GAME_STATES::LEVEL_COMPLETE;
        case State::game_complete: return GAME_STATES::GAME_COMPLETE;
        case State::license: return GAME_STATES::LICENSE;
        case State::game_over: return "game_over";
    }
    return {};
}

// Writes the state's name, so that a failed comparison shows it.
std::ostream& operator<<(std::ostream& out, State state);

struct ShopItem {
    std::string_view text;
    int price;
};

inline constexpr std::array<ShopItem, 16> SHOP_ITEMS{{
    {"두부", 2000},
    {"콩나물", 1500},
    {"달걀 한 판", 6000},
    {"우유", 2500},
    {"사과 세 개", 4000},
    {"배추 한 포기", 3500},
    {"고등어", 5000},
    {"김", 3000},
    {"라면 다섯 개", 3500},
    {"식빵", 2800},
    {"바나나", 3200},
    {"감자", 2400},
    {"양파", 1800},
    {"대파", 1200},
    {"두루마리 휴지", 4500},
    {"간장", 4800},
}};

struct LevelConfig {
    int item_count;
};

// Levels 1-7 (index 0-6) ask about one item, 8-14 about two, 15-20 about three.
LevelConfig get_level_config(int level_index);

}  // namespace kelmiro
