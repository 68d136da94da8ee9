// What a player hears: the game's sounds and the reading aloud of questions, kept per
// player (in the player's folder) or, for the guest, in the session folder. A plain
// struct and a small key=value text file; no SDL, no browser.
#pragma once

#include <filesystem>
#include <string>

namespace kelmiro {

struct SenseSettings {
    bool sound_on = true;
    int volume = 2;  // 1..3, soft to loud
    bool reading_on = false;
    int reading_speed = 2;  // 1..3, slow to quick

    bool operator==(const SenseSettings&) const = default;
};

inline constexpr int SENSE_STEP_MIN = 1;
inline constexpr int SENSE_STEP_MAX = 3;

// The file's name inside the folder.
inline constexpr const char* SENSE_SETTINGS_FILE = "settings.txt";

// The settings kept in `folder`; the defaults where there is no file. A file that
// cannot be read, holds a line without `=` or a value out of range gives the defaults, with one
// line on standard error.
SenseSettings load_sense_settings(const std::filesystem::path& folder);

// Writes the settings to `folder` (made if missing) in one step: the old file stays
// whole until the new one replaces it. False, with one line on standard error, when it
// cannot be written; the game goes on with the settings it holds.
bool save_sense_settings(const std::filesystem::path& folder, const SenseSettings& settings);

// The file's text, CR LF lines, and its reading (false when a line is damaged; keys it does not know are skipped).
std::string sense_settings_text(const SenseSettings& settings);
bool parse_sense_settings(const std::string& text, SenseSettings& into);

}  // namespace kelmiro
