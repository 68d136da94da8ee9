// Installed or build tree, and the user's data folder, on Windows (install_layout.hpp).
// A copy unpacked from the zip or set up by the installer keeps kelmiro.exe beside its
// assets folder; a build tree has none there. Session files go to the roaming
// application-data folder. Wide-character calls only: profile paths may hold Hangul.
#include "system/install_layout.hpp"

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace kelmiro {

namespace fs = std::filesystem;

std::optional<fs::path> running_executable() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return fs::path(std::wstring(buffer.data(), length));
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<fs::path> installed_resource_dir(const fs::path& executable) {
    const fs::path dir = executable.parent_path();
    std::error_code error;
    if (!fs::is_directory(dir / "assets", error)) return std::nullopt;
    return dir.lexically_normal();
}

std::optional<fs::path> installed_resource_dir() {
    const auto executable = running_executable();
    if (!executable) return std::nullopt;
    return installed_resource_dir(*executable);
}

fs::path roaming_app_data_dir() {
    PWSTR folder = nullptr;
    fs::path base;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        base = folder;
    CoTaskMemFree(folder);
    if (base.empty())
        if (const wchar_t* appdata = _wgetenv(L"APPDATA"); appdata != nullptr && *appdata != L'\0') base = appdata;
    if (!base.is_absolute()) return {};
    return base;
}

fs::path user_data_dir() {
    const fs::path base = roaming_app_data_dir();
    // No such folder at all: no session folder either, rather than the working directory.
    if (base.empty()) return {};
    return base / "kelmiro";
}

}  // namespace kelmiro
