// What a POSIX system tells of the running program and its user, for install_layout.
// Only Linux answers; other systems take the fallbacks that install_layout.hpp names.
#include "system/install_layout.hpp"

#include <system_error>
#include <vector>

#if defined(__linux__)
#include <pwd.h>
#include <unistd.h>
#endif

namespace kelmiro {

namespace fs = std::filesystem;

std::optional<fs::path> running_executable() {
#if defined(__linux__)
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error || path.empty()) return std::nullopt;
    return path;
#else
    return std::nullopt;
#endif
}

fs::path password_database_home() {
#if defined(__linux__)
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

}  // namespace kelmiro
