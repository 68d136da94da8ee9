// The settings screen's rows for what a player hears, made from SENSE_SETTINGS: "소리"
// (켜기 / 끄기, three volume steps) and "읽어 주기" (켜기 / 끄기, three speeds), each label
// saying what is set now. A press changes the settings of whoever plays and keeps them in
// their folder. Portable: the rows are plain data for the settings screen.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "household/sense_settings.hpp"
#include "widgets/settings_screen.hpp"

namespace kelmiro {

inline constexpr const char* SENSE_HEADING = "소리와 읽어 주기";

// `changed` runs after each change with the settings now in force (the desktop plays
// the right answer's sound at the new volume, so the player hears what they chose).
SettingsSection sense_section(std::shared_ptr<SenseSettingsKeeper> senses,
                              std::function<void(const SenseSettings&)> changed = {});

// The rows as they read now, for the section and its tests.
std::vector<SettingsRow> sense_rows(const std::shared_ptr<SenseSettingsKeeper>& senses,
                                    const std::function<void(const SenseSettings&)>& changed);

}  // namespace kelmiro
