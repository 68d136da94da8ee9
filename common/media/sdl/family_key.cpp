// The normalised key of a font family name, shared by every platform's font lookup
// (installed_fonts.hpp). Plain C++.
#include "media/sdl/installed_fonts.hpp"

#include <cctype>

namespace media {

std::string family_key(std::string_view family) {
    std::string key;
    for (char c : family) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || std::isalnum(byte)) key.push_back(static_cast<char>(std::tolower(byte)));
    }
    return key;
}

}  // namespace media
