// Installed font families on Windows, read the way Windows itself records them: the
// Fonts key of the registry (the machine's and the user's), one value per face or
// collection, e.g. "Malgun Gothic (TrueType)" = "malgun.ttf" or "A & B (TrueType)" =
// "x.ttc". A bare file name lies in the Windows Fonts folder. See installed_fonts.hpp.
#include "media/sdl/installed_fonts.hpp"

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <tuple>

namespace media {

namespace {

constexpr const wchar_t* FONTS_KEY = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring fonts_folder() {
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DEFAULT, nullptr, &folder))) path = folder;
    CoTaskMemFree(folder);
    return path;
}

// Style words that may follow a family's name in a face's name ("Malgun Gothic Bold").
bool is_style_suffix(std::string_view rest) {
    static constexpr std::string_view STYLES[] = {"bold", "italic", "light", "semilight", "semibold", "regular",
                                                  "medium", "thin", "black", "extralight", "extrabold"};
    while (!rest.empty()) {
        bool matched = false;
        for (std::string_view style : STYLES)
            if (rest.substr(0, style.size()) == style) {
                rest.remove_prefix(style.size());
                matched = true;
                break;
            }
        if (!matched) return false;
    }
    return true;
}

// "Name (TrueType)" gives "Name": the kind of file in brackets is no part of the name.
std::string strip_kind(std::string name) {
    const auto bracket = name.rfind(" (");
    if (bracket != std::string::npos && !name.empty() && name.back() == ')') name.erase(bracket);
    return name;
}

void add_matching_faces(HKEY root, const std::string& key, const std::wstring& fonts_dir,
                        std::vector<InstalledFace>& faces) {
    HKEY fonts = nullptr;
    if (RegOpenKeyExW(root, FONTS_KEY, 0, KEY_READ, &fonts) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[16384];
        DWORD name_length = static_cast<DWORD>(std::size(name));
        wchar_t file[MAX_PATH * 4];
        DWORD file_bytes = sizeof(file) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(fonts, i, name, &name_length, nullptr, &type,
                                          reinterpret_cast<BYTE*>(file), &file_bytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
        file[file_bytes / sizeof(wchar_t)] = L'\0';
        std::wstring path = file;
        if (path.empty()) continue;
        if (path.find(L'\\') == std::wstring::npos && path.find(L'/') == std::wstring::npos) {
            if (fonts_dir.empty()) continue;
            path = fonts_dir + L"\\" + path;
        }
        // A collection names its faces in file order, joined by " & ".
        const std::string faces_text = strip_kind(utf8(std::wstring(name, name_length)));
        long index = 0;
        for (std::size_t begin = 0;; ++index) {
            const std::size_t end = faces_text.find(" & ", begin);
            const std::string face_key = family_key(faces_text.substr(begin, end - begin));
            const bool regular = face_key == key;
            if (regular || (face_key.rfind(key, 0) == 0 && is_style_suffix(std::string_view(face_key).substr(key.size()))))
                faces.push_back({utf8(path), index, regular});
            if (end == std::string::npos) break;
            begin = end + 3;
        }
    }
    RegCloseKey(fonts);
}

}  // namespace

std::vector<InstalledFace> find_installed_faces(const std::string& key) {
    std::vector<InstalledFace> faces;
    if (key.empty()) return faces;
    const std::wstring fonts_dir = fonts_folder();
    add_matching_faces(HKEY_LOCAL_MACHINE, key, fonts_dir, faces);
    // Fonts installed for one user only (Windows 10 onwards) carry their full path.
    add_matching_faces(HKEY_CURRENT_USER, key, fonts_dir, faces);
    std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
        return std::tuple(!a.regular, a.file, a.index) < std::tuple(!b.regular, b.file, b.index);
    });
    return faces;
}

}  // namespace media
