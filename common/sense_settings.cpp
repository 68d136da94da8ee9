// The sense settings' file: `key=value` lines ending in CR LF, written whole to a
// temporary name and renamed over the old file so that a cut never leaves half a file.
#include "sense_settings.hpp"

#include <cstdio>
#include <string_view>
#include <system_error>

#include "session_file.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

// Turns the settings into text and back, and holds the copy in use. Loading parses the whole file,
// and saving formats all the settings anew. The keeper asks for its folder on each call and reads
// the file again only when that folder differs from the last one.
const char* on_off(bool on) { return on ? "on" : "off"; }

// Only the exact lower-case words count; anything else leaves `into` untouched.
bool read_on_off(std::string_view value, bool& into) {
    if (value == "on") {
        into = true;
        return true;
    }
    if (value == "off") {
        into = false;
        return true;
    }
    return false;
}

// Exactly one digit in range passes: "2" gives 2, while "0", "4", "02" and an empty value are
// refused.
bool read_step(std::string_view value, int& into) {
    if (value.size() != 1 || value[0] < '0' + SENSE_STEP_MIN || value[0] > '0' + SENSE_STEP_MAX) return false;
    into = value[0] - '0';
    return true;
}

// Lines are cut at the line feed, so CR LF leaves a carriage return at the end to drop.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::string sense_settings_text(const SenseSettings& s) {
    std::string text;
    text += std::string("sound=") + on_off(s.sound_on) + "\r\n";
    text += "volume=" + std::to_string(s.volume) + "\r\n";
    text += std::string("reading=") + on_off(s.reading_on) + "\r\n";
    text += "reading_speed=" + std::to_string(s.reading_speed) + "\r\n";
    return text;
}

bool parse_sense_settings(const std::string& text, SenseSettings& into) {
    // Parsing fills a fresh struct, so a damaged line leaves `into` as it was. A missing key keeps
    // its default, and a repeated key takes its last value.
    SenseSettings read;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // After a last line without a line feed, end + 1 would wrap to 0 and the loop would never
        // finish.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        const std::string_view key = trimmed(line.substr(0, eq));
        const std::string_view value = trimmed(line.substr(eq + 1));
        // A key of a later version is left alone, so that an older copy still reads the file.
        bool ok = true;
        if (key == "sound") ok = read_on_off(value, read.sound_on);
        else if (key == "volume") ok = read_step(value, read.volume);
        else if (key == "reading") ok = read_on_off(value, read.reading_on);
        else if (key == "reading_speed") ok = read_step(value, read.reading_speed);
        if (!ok) return false;
    }
    into = read;
    return true;
}

SenseSettings load_sense_settings(const fs::path& folder) {
    const fs::path file = folder / SENSE_SETTINGS_FILE;
    std::string error;
    const std::optional<std::string> bytes = session_file::read_whole_file(file, error);
    // No bytes and no error is taken as no file yet, so the defaults come without a message.
    if (!bytes && error.empty()) return {};
    SenseSettings settings;
    if (!bytes || !parse_sense_settings(*bytes, settings)) {
        std::fprintf(stderr, "settings: %s cannot be read; the default sound and reading settings are used\n",
                     file.string().c_str());
        return {};
    }
    return settings;
}

bool save_sense_settings(const fs::path& folder, const SenseSettings& settings) {
    const fs::path file = folder / SENSE_SETTINGS_FILE;
    std::error_code ec;
    // The error code keeps a failure here from throwing; the write below decides the result.
    fs::create_directories(folder, ec);
    std::string error;
    if (!session_file::write_whole_file(file, sense_settings_text(settings), error)) {
        std::fprintf(stderr, "settings: %s cannot be written: %s\n", file.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

const SenseSettings& SenseSettingsKeeper::current() {
    fs::path folder = folder_();
    // No folder (no home to keep files in): the defaults, never a file in the working folder.
    if (folder.empty()) {
        // Settings changed while there is no folder last until the folder changes.
        if (loaded_from_ != folder) settings_ = {};
        loaded_from_ = std::move(folder);
        return settings_;
    }
    // While the folder stays the same, edits made to the file elsewhere go unseen.
    if (loaded_from_ != folder) {
        settings_ = load_sense_settings(folder);
        loaded_from_ = std::move(folder);
    }
    return settings_;
}

bool SenseSettingsKeeper::change(const SenseSettings& settings) {
    // Must run first: it brings loaded_from_ up to date, so the save goes to the present folder
    // and a later current() does not load over the new settings.
    current();
    settings_ = settings;
    // The new settings stay in use even when this returns false.
    return !loaded_from_->empty() && save_sense_settings(*loaded_from_, settings_);
}

}  // namespace kelmiro
