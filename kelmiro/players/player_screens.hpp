// The desktop's screens for players who share the game: the chooser "누가 하시나요?"
// before the start screen, the name dialog with the game's own text field, the
// settings with the players' rows, the confirmation before a player is taken off the
// list, and the start screen's corner that shows who plays. A layer over the engine
// (an Extension): with no players listed it adds only the corner's "설정" to the start
// screen, so that the settings are in reach without a keyboard too. Portable; the
// typing comes through media::Backend. A view of players::PlayerSession: it shows and
// asks, the model decides who plays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "choice_engine.hpp"
#include "household/player_session.hpp"
#include "widgets/screen_controls.hpp"
#include "widgets/settings_screen.hpp"
#include "widgets/text_field.hpp"

namespace kelmiro {

class PlayerScreens : public Extension {
public:
    enum class Page { game, chooser, settings, name_entry, confirm_remove };

    // The texts that the page shows too are the model's (player_session.hpp).
    static constexpr const char* CHOOSER_TITLE = players::player_text("whoPlays");
    static constexpr const char* NEW_PLAYER = players::player_text("newPlayer");
    static constexpr const char* GUEST = players::player_text("guest");
    static constexpr const char* SETTINGS = players::player_text("settings");
    static constexpr const char* CHANGE_PLAYER = players::player_text("changePlayer");
    static constexpr const char* RENAME = players::player_text("rename");
    static constexpr const char* REMOVE = players::player_text("remove");
    static constexpr const char* CONFIRM = "확인";
    static constexpr const char* CANCEL = players::player_text("cancel");
    static constexpr const char* REMOVE_QUESTION = players::player_text("removeQuestion");
    // The name dialog's line above the field: the page says "이름" beside its field instead.
    static constexpr const char* NAME_ASKED = "이름을 써 주세요.";

    // `session_dir`: the folder of the guest's session file; the players' list and
    // folders are below it. `game_key` names the session files.
    PlayerScreens(std::filesystem::path session_dir, std::string game_key);

    // Reads the list; with any player listed the game opens on the chooser.
    void open(ChoiceGame& game);

    bool handle_event(ChoiceGame& game, const media::Event& event) override;
    bool draw_screen(ChoiceGame& game) override;
    void draw_over(ChoiceGame& game) override;

    Page page() const { return page_; }
    // Who plays: a player, or nothing for the guest.
    const std::optional<players::Player>& current() const { return session_.current(); }
    const players::PlayerStore& store() const { return session_.store(); }
    // The page's controls (on the start screen: its corner's) as laid out for the last
    // event or frame.
    const Controls& controls() const { return controls_; }
    const TextField& field() const { return field_; }
    // The name dialog's sentence for the last name that was refused.
    const std::string& problem() const { return problem_; }
    // Where another part of the game adds its rows (sound, reading aloud).
    SettingsScreen& settings() { return settings_; }
    // The name field's place on its page.
    media::Rect field_rect() const;

private:
    // The start screen's corner is always there: "설정" alone before anyone plays, and
    // who plays with "사용자 바꾸기" beside it once a player was picked or any is listed.
    bool corner_shown(const ChoiceGame& game) const;
    bool someone_plays() const;
    void go(Page page);
    void pick(int id);
    void open_name_entry(int rename_id);
    void confirm_name();
    void close_name_entry();
    void layout();
    void layout_chooser();
    void layout_name_entry();
    void layout_confirm_remove();
    void layout_corner();
    std::vector<SettingsRow> player_rows();
    void leave_settings();

    ChoiceGame* game_ = nullptr;
    players::PlayerSession session_;
    Page page_ = Page::game;
    // Where "돌아가기" and "취소" lead back to.
    Page settings_from_ = Page::game;
    Page entry_from_ = Page::chooser;
    bool picked_ = false;
    Controls controls_;
    int chooser_page_ = 0;
    SettingsScreen settings_;
    TextField field_;
    int rename_id_ = 0;  // 0: the dialog adds a new player
    int remove_id_ = 0;
    std::string problem_;
    bool typing_ = false;
};

// Puts the players' screens over the game, reading the list from below the game's
// session folder, and hands them back; without a session folder (no home) there are no
// players and nothing is attached (none).
PlayerScreens* attach_player_screens(ChoiceGame& game);

}  // namespace kelmiro
