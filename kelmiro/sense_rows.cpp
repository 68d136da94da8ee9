#include "sense_rows.hpp"

#include <string>
#include <utility>

namespace kelmiro {
namespace {

const char* const VOLUME_NAMES[] = {"작게", "보통", "크게"};
const char* const SPEED_NAMES[] = {"느리게", "보통", "빠르게"};

const char* on_off(bool on) { return on ? "켜짐" : "꺼짐"; }

}  // namespace

std::vector<SettingsRow> sense_rows(const std::shared_ptr<SenseSettingsKeeper>& senses,
                                    const std::function<void(const SenseSettings&)>& changed) {
    const SenseSettings now = senses->current();
    // Each action changes one field of the settings as they are when it is pressed.
    const auto action = [senses, changed](const char* label, auto edit) {
        return SettingsAction{label, [senses, changed, edit] {
                                  SenseSettings next = senses->current();
                                  edit(next);
                                  senses->change(next);
                                  if (changed) changed(next);
                              }};
    };
    // Two rows, so that the section fits one page beside the players' rows: on or off,
    // then the step, each row saying both.
    std::vector<SettingsRow> rows;
    SettingsRow sound{std::string("소리: ") + on_off(now.sound_on) + ", 크기 " + VOLUME_NAMES[now.volume - 1],
                      {action("켜기", [](SenseSettings& s) { s.sound_on = true; }),
                       action("끄기", [](SenseSettings& s) { s.sound_on = false; })}};
    for (int step = SENSE_STEP_MIN; step <= SENSE_STEP_MAX; ++step)
        sound.actions.push_back(action(VOLUME_NAMES[step - 1], [step](SenseSettings& s) {
            s.volume = step;
            s.sound_on = true;  // choosing a volume means wanting to hear it
        }));
    rows.push_back(std::move(sound));
    SettingsRow reading{std::string("읽어 주기: ") + on_off(now.reading_on) + ", 빠르기 " +
                            SPEED_NAMES[now.reading_speed - 1],
                        {action("켜기", [](SenseSettings& s) { s.reading_on = true; }),
                         action("끄기", [](SenseSettings& s) { s.reading_on = false; })}};
    for (int step = SENSE_STEP_MIN; step <= SENSE_STEP_MAX; ++step)
        reading.actions.push_back(action(SPEED_NAMES[step - 1], [step](SenseSettings& s) { s.reading_speed = step; }));
    rows.push_back(std::move(reading));
    return rows;
}

SettingsSection sense_section(std::shared_ptr<SenseSettingsKeeper> senses,
                              std::function<void(const SenseSettings&)> changed) {
    return {SENSE_HEADING, [senses = std::move(senses), changed = std::move(changed)] {
                return sense_rows(senses, changed);
            }};
}

}  // namespace kelmiro
