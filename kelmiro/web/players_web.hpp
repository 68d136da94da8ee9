// The players who share one browser, for the host page: the list and every player's
// session file in the same layout as on the desktop, inside the browser's persistent
// folder, reached by the page through Module.kelmiroPlayers (calls that answer in JSON
// text). The game's JSON state and its actions stay as they are. Browser build only.
#pragma once

#include <functional>

namespace kelmiro {

class ChoiceGame;

namespace players_web {

// Reads the list below the game's session folder, starts with the guest (today's file)
// and gives the page its calls and the file its download saves. `folder_changed` runs
// whenever the rows go to another file from then on.
void start(ChoiceGame& game, std::function<void()> folder_changed);

}  // namespace players_web
}  // namespace kelmiro
