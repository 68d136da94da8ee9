// Installed font families through fontconfig, matched by a normalised family key.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace media {

// Lower-cased, with everything but letters and digits removed: "Noto Sans CJK KR" gives
// "notosanscjkkr". Bytes of multi-byte UTF-8 characters are kept, so names in other
// scripts keep their letters.
std::string family_key(std::string_view family);

struct InstalledFace {
    std::string file;
    long index = 0;  // face within a collection (.ttc)
    bool regular = false;
};

// Every installed face whose family (under any of its names) has this key, the
// Regular style first; empty when none matches or fontconfig cannot be started.
std::vector<InstalledFace> find_installed_faces(const std::string& key);

}  // namespace media
