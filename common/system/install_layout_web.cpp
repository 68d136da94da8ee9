// What the browser build knows of the running program and its user, for install_layout:
// there is no program file and no user account of the machine, so the session files
// follow HOME or XDG_DATA_HOME alone.
#include "system/install_layout.hpp"

namespace kelmiro {

std::optional<std::filesystem::path> running_executable() { return std::nullopt; }

std::filesystem::path password_database_home() { return {}; }

}  // namespace kelmiro
