// Installed or build tree, and the user's data folder, as the desktop POSIX build and
// the browser build share them (install_layout.hpp). What the system itself tells (the
// program's path, the password database) comes from install_layout_linux.cpp or
// install_layout_web.cpp; Windows has install_layout_windows.cpp instead of this file.
#include "system/install_layout.hpp"

#include <cstdlib>
#include <system_error>

namespace kelmiro {

namespace fs = std::filesystem;

namespace {

constexpr const char* PACKAGE_DIR = "kelmiro";

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

fs::path home_dir() {
    // A relative HOME would put the files wherever the game was started from.
    if (const auto home = environment("HOME"); home && fs::path(*home).is_absolute()) return *home;
    return password_database_home();
}

}  // namespace

std::optional<fs::path> installed_resource_dir(const fs::path& executable) {
    const fs::path dir = executable.parent_path().parent_path() / "share" / PACKAGE_DIR;
    std::error_code error;
    if (!fs::is_directory(dir, error)) return std::nullopt;
    return dir.lexically_normal();
}

std::optional<fs::path> installed_resource_dir() {
    const auto executable = running_executable();
    if (!executable) return std::nullopt;
    return installed_resource_dir(*executable);
}

fs::path user_data_dir(const std::optional<std::string>& xdg_data_home, const fs::path& home) {
    // A relative or empty XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
    if (xdg_data_home && fs::path(*xdg_data_home).is_absolute()) return fs::path(*xdg_data_home) / PACKAGE_DIR;
    // No home at all: no folder, rather than one relative to the working directory.
    if (!home.is_absolute()) return {};
    return home / ".local" / "share" / PACKAGE_DIR;
}

fs::path user_data_dir() { return user_data_dir(environment("XDG_DATA_HOME"), home_dir()); }

}  // namespace kelmiro
