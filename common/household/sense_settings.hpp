// What a player hears: the game's sounds and the reading aloud of questions, kept per
// player (in the player's folder) or, for the guest, in the session folder. SENSE_SETTINGS
// is the one table of them: the file's lines, the desktop's rows, the page's rows and the
// JSON that the page and the game exchange all follow it. A plain struct, a small
// key=value text file and JSON text; no SDL, no browser.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "text/json_text.hpp"

namespace kelmiro {

struct SenseSettings {
    bool sound_on = true;
    int volume = 2;  // 1..3, soft to loud
    bool reading_on = false;
    int reading_speed = 2;  // 1..3, slow to quick

    bool operator==(const SenseSettings&) const = default;
};

// One value a setting can take.
struct SenseChoice {
    std::string_view text;   // in the file ("on", "2"), and the end of the page's button id
    int value;               // what the setting holds: 1 on, 0 off, or the step
    std::string_view label;  // its button's, on the desktop and the page
    std::string_view shown = {};  // how a row's label says it is set now; empty: as its label
};

inline constexpr SenseChoice ON_OFF[] = {{"on", 1, "켜기", "켜짐"}, {"off", 0, "끄기", "꺼짐"}};
// The middle of three steps, of the volume as of the speed.
inline constexpr std::string_view MIDDLE_STEP = "보통";
inline constexpr SenseChoice VOLUMES[] = {{"1", 1, "작게"}, {"2", 2, MIDDLE_STEP}, {"3", 3, "크게"}};
inline constexpr SenseChoice SPEEDS[] = {{"1", 1, "느리게"}, {"2", 2, MIDDLE_STEP}, {"3", 3, "빠르게"}};

// One setting: where SenseSettings keeps it (`on` for a choice of on and off, `step` for
// the others) and how it is named and shown.
struct SenseSetting {
    std::string_view key;   // in settings.txt and in the JSON the page and the game exchange
    std::string_view name;  // the page's: its buttons' data-sense and ids
    // The first of a row: its label heads the row, on the desktop and the page; the
    // settings after it, up to the next first, share its row.
    bool starts_row;
    std::string_view label;   // the page's name for its buttons
    // How the row's label names it ("크기" in "소리: 켜짐, 크기 보통"); empty: as its label.
    std::string_view in_row = {};
    std::span<const SenseChoice> choices;
    bool SenseSettings::*on = nullptr;
    int SenseSettings::*step = nullptr;
    // The key of an on-and-off setting that any choice here also turns on (empty: none).
    std::string_view turns_on = {};
};

// The settings in the order of the file's lines and the rows' buttons.
inline constexpr std::array<SenseSetting, 4> SENSE_SETTINGS = {{
    {.key = "sound", .name = "sound", .starts_row = true, .label = "소리", .choices = ON_OFF,
     .on = &SenseSettings::sound_on},
    // Choosing a volume means wanting to hear it.
    {.key = "volume", .name = "volume", .starts_row = false, .label = "소리 크기", .in_row = "크기", .choices = VOLUMES,
     .step = &SenseSettings::volume, .turns_on = "sound"},
    {.key = "reading", .name = "reading", .starts_row = true, .label = "읽어 주기", .choices = ON_OFF,
     .on = &SenseSettings::reading_on},
    {.key = "reading_speed", .name = "speed", .starts_row = false, .label = "읽는 빠르기", .in_row = "빠르기",
     .choices = SPEEDS, .step = &SenseSettings::reading_speed},
}};

namespace sense_detail {

constexpr bool table_is_sound() {
    if (!SENSE_SETTINGS[0].starts_row) return false;
    for (std::size_t i = 0; i < SENSE_SETTINGS.size(); ++i) {
        const SenseSetting& s = SENSE_SETTINGS[i];
        if ((s.on == nullptr) == (s.step == nullptr) || s.choices.empty()) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (SENSE_SETTINGS[j].key == s.key || SENSE_SETTINGS[j].name == s.name) return false;
        bool turns_on_found = s.turns_on.empty();
        for (const SenseSetting& other : SENSE_SETTINGS)
            turns_on_found = turns_on_found || (other.key == s.turns_on && other.on != nullptr);
        if (!turns_on_found) return false;
    }
    return true;
}
static_assert(table_is_sound(), "SENSE_SETTINGS: a row first, each kept in one place, keys and names unique, "
                                "turns_on names an on-and-off setting");

}  // namespace sense_detail

// The value `setting` has in `settings`, and a value put in; the value must be one of its choices.
int sense_value(const SenseSettings& settings, const SenseSetting& setting);
void set_sense_value(SenseSettings& settings, const SenseSetting& setting, int value);
// The settings after `choice` of `setting` is pressed (with what it turns on).
SenseSettings after_choice(SenseSettings settings, const SenseSetting& setting, const SenseChoice& choice);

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

// What the page builds its rows from: {"values": {key: value, ...}, "settings": [{"key",
// "name", "startsRow", "label", "turnsOn", "choices": [{"text", "value", "label"}, ...]},
// ...]}, in the table's order, with the values of `settings`.
JsonValue sense_settings_json(const SenseSettings& settings);
// The page's change: a JSON object of key: value, as "values" above. `into` takes the
// values read, keeping those the text leaves out (and keys it does not know are skipped);
// false, and `into` unchanged, when the text is no such object or a value is not one of
// its setting's choices.
bool read_sense_values_json(std::string_view text, SenseSettings& into);

// The settings of whoever plays now: `folder` names the folder of the player of the
// moment (the guest's session folder, or a player's own), and the file is read again
// only when that changes; an empty folder (no home to keep files in) gives the defaults
// and keeps nothing. What the game's senses and the settings rows share.
class SenseSettingsKeeper {
public:
    explicit SenseSettingsKeeper(std::function<std::filesystem::path()> folder) : folder_(std::move(folder)) {}

    const SenseSettings& current();
    // The next current() reads the file again: another copy of the game may have changed
    // it. Without a folder, the settings of this run stay.
    void reload();
    // Takes the settings at once and keeps them in the current player's folder; false
    // when the file could not be written (the settings still count for this run).
    bool change(const SenseSettings& settings);

private:
    std::function<std::filesystem::path()> folder_;
    std::optional<std::filesystem::path> loaded_from_;
    SenseSettings settings_;
};

}  // namespace kelmiro
