// Font enumeration with fontconfig; see installed_fonts.hpp.
#include "media/sdl/installed_fonts.hpp"

#include <algorithm>
#include <cctype>
#include <tuple>

#include <fontconfig/fontconfig.h>

namespace media {

namespace {

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// A style name of "regular" in any letter case settles it; otherwise the face must have both
// regular weight and roman slant, so a face missing either value counts as not regular.
bool is_regular(FcPattern* face) {
    FcChar8* style = nullptr;
    for (int i = 0; FcPatternGetString(face, FC_STYLE, i, &style) == FcResultMatch; ++i)
        if (lower_ascii(reinterpret_cast<const char*>(style)) == "regular") return true;
    int weight = -1, slant = -1;
    return FcPatternGetInteger(face, FC_WEIGHT, 0, &weight) == FcResultMatch && weight == FC_WEIGHT_REGULAR &&
           FcPatternGetInteger(face, FC_SLANT, 0, &slant) == FcResultMatch && slant == FC_SLANT_ROMAN;
}

bool family_matches(FcPattern* face, const std::string& key) {
    FcChar8* family = nullptr;
    // A face can carry several family names, for instance one per language; the index walks them
    // until fontconfig reports no more.
    for (int i = 0; FcPatternGetString(face, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (family_key(reinterpret_cast<const char*>(family)) == key) return true;
    return false;
}

}  // namespace

std::vector<InstalledFace> find_installed_faces(const std::string& key) {
    std::vector<InstalledFace> faces;
    // An empty key would match any family whose name has no letters or digits, so it finds
    // nothing.
    if (key.empty() || !FcInit()) return faces;

    FcPattern* all = FcPatternCreate();
    // Listed patterns carry only the fields named here, so whatever the helpers or the loop read
    // must be in this list, which ends with a null pointer.
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = (all && fields) ? FcFontList(nullptr, all, fields) : nullptr;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* face = fonts->fonts[i];
        FcChar8* file = nullptr;
        if (!family_matches(face, key) || FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) continue;
        // Stays 0 when the pattern has no index.
        int index = 0;
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        // The strings belong to the pattern, so the path is copied before the font set is
        // destroyed below.
        faces.push_back({reinterpret_cast<const char*>(file), index, is_regular(face)});
    }
    if (fonts) FcFontSetDestroy(fonts);
    if (fields) FcObjectSetDestroy(fields);
    if (all) FcPatternDestroy(all);

    // fontconfig lists in cache order; sorting keeps the choice the same on every run.
    std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
        // False sorts before true, so negating puts regular faces first: a regular b.ttf precedes
        // a bold a.ttf.
        return std::tuple(!a.regular, a.file, a.index) < std::tuple(!b.regular, b.file, b.index);
    });
    return faces;
}

}  // namespace media
