// Installed or build tree, and the user's data folder; see install_layout.hpp.
#include "install_layout.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

#if defined(__linux__) && !defined(KELMIRO_WEB)
#include <pwd.h>
#include <unistd.h>
#endif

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
#if defined(__linux__) && !defined(KELMIRO_WEB)
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && fs::path(found->pw_dir).is_absolute())
        return found->pw_dir;
#endif
    return {};
}

}  // namespace

std::optional<fs::path> running_executable() {
#if defined(__linux__) && !defined(KELMIRO_WEB)
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
#else
    return std::nullopt;
#endif
}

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
