// Build-time tool: writes the game's own texts as a script for the host page, so the
// page's menu and its copy of the guide text never drift from the game.
// Usage: page_texts OUTPUT.js
#include <cstdio>
#include <string>

#include "json_text.hpp"
#include "language.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: page_texts OUTPUT.js\n");
        return 2;
    }
    const kelmiro::LanguageManager language;
    kelmiro::JsonObject keys;
    for (const kelmiro::TextEntry& entry : kelmiro::TRANSLATIONS)
        keys.emplace_back(std::string(entry.key), std::string(entry.text));
    const kelmiro::JsonObject texts{
        {"title", language.get_title()},
        {"subtitle", language.get_subtitle()},
        {"keys", keys},
        {"licenseText", language.get_license_text()},
    };
    const std::string script = "// Generated from the game's texts at build time; do not edit.\n"
                               "window.KELMIRO_TEXTS = " +
                               kelmiro::to_json_text(texts) + ";\n";

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(script.data(), 1, script.size(), out) == script.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
