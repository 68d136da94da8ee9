// The settings screen ("설정"): sections of rows, each row a label with the buttons
// that act on it, laid out in pages when they do not fit, with "돌아가기" below. Who
// owns a setting adds a section (the players today); the screen knows none of them.
// Portable: draws through media::Screen, no SDL, no browser.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "household/player_session.hpp"
#include "widgets/screen_controls.hpp"
#include "ui.hpp"

namespace kelmiro {

struct SettingsAction {
    std::string label;
    std::function<void()> run;
};

struct SettingsRow {
    std::string label;
    std::vector<SettingsAction> actions;
};

// A part of the screen: a heading and its rows, asked for afresh each time the screen
// is laid out, so that they show what the last action changed.
struct SettingsSection {
    std::string heading;
    std::function<std::vector<SettingsRow>()> rows;
};

class SettingsScreen {
public:
    // Named as the button that opens it.
    static constexpr const char* TITLE = players::player_text("settings");
    static constexpr const char* BACK = "돌아가기";

    void add_section(SettingsSection section) { sections_.push_back(std::move(section)); }
    void set_back(std::function<void()> back) { back_ = std::move(back); }

    // The first page; the caller puts the focus on the first control after laying out.
    void open() { page_ = 0; }
    int page() const { return page_; }
    int page_count() const { return page_count_; }

    // The controls of the page shown: row labels (inert), the rows' buttons, "돌아가기"
    // and, with more than one page, the buttons to turn them.
    void layout(Controls& controls, UIRenderer& ui);
    void draw(media::Screen& screen, UIRenderer& ui, const Controls& controls) const;

private:
    std::vector<SettingsSection> sections_;
    std::function<void()> back_;
    int page_ = 0;
    int page_count_ = 1;
};

}  // namespace kelmiro
