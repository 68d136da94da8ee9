// The one bridge between the game and its host page: every call either way goes
// through Module.kelmiro, as JSON text (page_bridge.cpp lists the channels). Browser
// build only.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "text/json_text.hpp"

namespace kelmiro::page_bridge {

// What the page's calls reach in the game's loop; the players' calls go to players_web.
struct Loop {
    std::function<void()> wake;         // an action on the page, a resize, a change of visibility
    std::function<void()> page_hidden;  // the page is going away
    std::function<JsonValue()> senses;  // the sense settings with their table, or null
    // A change of them ({"key": value, ...}); true once kept in the player's folder.
    std::function<bool(std::string_view values_json)> change_senses;
    // The settings' file of whoever plays now, which a change of them reads first.
    std::function<std::string()> senses_file;
};

// Gives the page its calls (Module.kelmiro) and starts following the page's lifecycle.
void open(Loop loop);

// Reading aloud on or off, and whether a question is on the screen: the page shows its
// "다시 듣기" button from this alone.
void tell_reading(bool on, bool question);

// The browser refused to store the session's rows: the page says what to do.
void tell_store_refused();

// The page says it wakes the game with each action it queues (wakesGame); asked anew
// each time, so a page that says it late is believed from then on.
bool page_wakes_game();

// An error that ended the loop, thrown in the browser.
void throw_error(const char* message);

}  // namespace kelmiro::page_bridge
