// Where an installed copy of the game keeps its files: its resources in share/kelmiro
// of the prefix that holds the program (…/bin/kelmiro beside …/share/kelmiro), and the
// player's session files in the user's data folder. A build tree has no share/kelmiro
// beside its program and keeps its own paths. Plain C++ and POSIX: no SDL, no browser.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kelmiro {

// The real path of the running program, symbolic links resolved; nothing where the
// system cannot tell (the browser build, platforms other than Linux).
std::optional<std::filesystem::path> running_executable();

// share/kelmiro of the prefix above the program's folder, when that is a folder.
std::optional<std::filesystem::path> installed_resource_dir(const std::filesystem::path& executable);
// The same for the running program: nothing when it runs from a build tree.
std::optional<std::filesystem::path> installed_resource_dir();

// The game's folder in the user's data folder: $XDG_DATA_HOME/kelmiro when that is an
// absolute path, else home/.local/share/kelmiro; empty when neither is an absolute path.
std::filesystem::path user_data_dir(const std::optional<std::string>& xdg_data_home, const std::filesystem::path& home);
// The same from this process's environment; without an absolute HOME, the home of the
// password database; empty when there is none either.
std::filesystem::path user_data_dir();

// The user's roaming application-data folder: the known folder, else the environment's
// APPDATA; empty when neither is an absolute path. Windows only.
std::filesystem::path roaming_app_data_dir();

// The home folder that the password database gives this process's user, when it is an
// absolute path; empty where there is none, always in the browser build. Not on Windows.
std::filesystem::path password_database_home();

}  // namespace kelmiro
