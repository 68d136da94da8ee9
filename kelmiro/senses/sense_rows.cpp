#include "senses/sense_rows.hpp"

#include <string>
#include <utility>

namespace kelmiro {

std::vector<SettingsRow> sense_rows(const std::shared_ptr<SenseSettingsKeeper>& senses,
                                    const std::function<void(const SenseSettings&)>& changed) {
    const SenseSettings now = senses->current();
    // A row for each setting that starts one and those after it, so that the section fits
    // one page beside the players' rows; its label says what each is set to.
    std::vector<SettingsRow> rows;
    for (const SenseSetting& setting : SENSE_SETTINGS) {
        if (setting.starts_row) rows.emplace_back();
        SettingsRow& row = rows.back();
        const int value = sense_value(now, setting);
        for (const SenseChoice& choice : setting.choices) {
            if (choice.value == value) {
                const std::string shown(choice.shown.empty() ? choice.label : choice.shown);
                const std::string named(setting.in_row.empty() ? setting.label : setting.in_row);
                // "소리: 켜짐", then ", 크기 보통".
                row.label += setting.starts_row ? named + ": " + shown : ", " + named + " " + shown;
            }
            // The settings as they are when it is pressed, with this choice.
            row.actions.push_back(SettingsAction{std::string(choice.label), [senses, changed, &setting, &choice] {
                                                     const SenseSettings next = after_choice(senses->current(), setting, choice);
                                                     senses->change(next);
                                                     if (changed) changed(next);
                                                 }});
        }
    }
    return rows;
}

SettingsSection sense_section(std::shared_ptr<SenseSettingsKeeper> senses,
                              std::function<void(const SenseSettings&)> changed) {
    return {SENSE_HEADING, [senses = std::move(senses), changed = std::move(changed)] {
                return sense_rows(senses, changed);
            }};
}

}  // namespace kelmiro
