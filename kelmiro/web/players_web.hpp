// The players who share one browser, for the host page: the list and every player's
// session file and answers file in the same layout as on the desktop, inside the browser's persistent
// folder. The page reaches them through page_bridge.cpp; each call here asks the model
// and answers with a JSON value. The game's JSON state and its actions stay as they are.
// Browser build only.
#pragma once

#include <functional>
#include <string>

#include "text/json_text.hpp"

namespace kelmiro {

class ChoiceGame;

namespace players_web {

// Reads the list below the game's session folder and starts with the guest (today's
// file). `folder_changed` runs whenever the rows go to another file from then on.
void start(ChoiceGame& game, std::function<void()> folder_changed);

// Before start, every call answers null.
// {"players": [{"id", "name"}] the most recently played first, "current": id, 0 for the guest},
// as the list is in the folder now (another tab may have changed it).
JsonValue state();
// A change: {"ok", "problem": the reason when refused, "id"}. Every change the model
// allows is copied to the browser's storage at once.
JsonValue add(const std::string& name);
JsonValue rename(int id, const std::string& name);
JsonValue remove(int id);
// Between sessions only: the engine refuses while one runs. The answer's id is whoever
// plays afterwards.
JsonValue choose(int id);
// {"zipName", "files": [{"name": saved as, "path"}]}: every listed player's file and the
// guest's, each followed by the answers file beside it, for the download of all of them.
JsonValue files();
// A change: the tablet's files for the centre, laid out as the desktop's session folder
// (kelmiro-report --import): {"zipStem", "files": [{"name": the path in the folder, "path"}]}
// for the list, every listed player's files and the guest's, and the device's UUID, which
// is kept first as `uuid` when the folder has none yet, so that every later ZIP says the same.
JsonValue centre_files(const std::string& uuid);
// ["path", ...]: what centre_files reads and writes, to be read again from the store first.
JsonValue centre_paths();
// {"path", "name": saved as} of whoever plays now: the menu's download saves it.
JsonValue session_file();
// The same of the answers file beside it: its own download, and the report's answer times.
JsonValue answers_file();
// ["path", ...]: the players' folder and list, which a change of the list reads first.
JsonValue stored_list_paths();

}  // namespace players_web
}  // namespace kelmiro
