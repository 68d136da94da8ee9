// The sense settings' file: `key=value` lines ending in CR LF, written whole to a
// temporary name and renamed over the old file so that a cut never leaves half a file;
// and the JSON the page builds its rows from and sends its changes in.
#include "household/sense_settings.hpp"

#include <cstdio>
#include <string_view>
#include <system_error>

#include "files/durable_file.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

// The '\r' is cut at the end only: lines are split at '\n', so a CR LF file leaves it there. The
// result is a view into `s` and lives no longer than that text.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Keys must match exactly. Null means an unknown key, which both readers below pass over and
// after_choice takes as nothing to turn on.
const SenseSetting* setting_of(std::string_view key) {
    for (const SenseSetting& setting : SENSE_SETTINGS)
        if (setting.key == key) return &setting;
    return nullptr;
}

const SenseChoice* choice_of(const SenseSetting& setting, int value) {
    for (const SenseChoice& choice : setting.choices)
        if (choice.value == value) return &choice;
    return nullptr;
}

// The page's JSON: one flat object of keys and whole numbers, as JSON.stringify writes it
// (spaces allowed). Anything else, and the page has gone wrong: nothing is taken.
class FlatJsonReader {
public:
    explicit FlatJsonReader(std::string_view text) : rest_(text) {}

    // Hands each pair to `each` as soon as it is read, before the rest of the text is checked. A
    // caller must therefore collect into a copy and keep it only when this returns true; false
    // from `each` ends the reading.
    template <typename Each>
    bool read(Each each) {
        if (!take('{')) return false;
        // The empty object is settled here because the loop needs a pair after every start and
        // every comma; `{"a":1,}` is refused for that reason.
        if (take('}')) return at_end();
        do {
            std::string key;
            long long number = 0;
            if (!string(key) || !take(':') || !integer(number) || !each(key, number)) return false;
        } while (take(','));
        return take('}') && at_end();
    }

private:
    void skip_space() {
        while (!rest_.empty() && (rest_[0] == ' ' || rest_[0] == '\t' || rest_[0] == '\n' || rest_[0] == '\r'))
            rest_.remove_prefix(1);
    }
    // Consumes the character only when it matches, so a failed try for ',' leaves the '}' for the
    // next call.
    bool take(char c) {
        skip_space();
        if (rest_.empty() || rest_[0] != c) return false;
        rest_.remove_prefix(1);
        return true;
    }
    bool at_end() {
        skip_space();
        return rest_.empty();
    }
    // Keys are plain ASCII names: an escape is never needed, so none is read.
    bool string(std::string& into) {
        if (!take('"')) return false;
        // The first quote ends the key; this holds because a key with a backslash is refused, so
        // no quote can be an escaped one.
        const std::size_t end = rest_.find('"');
        if (end == std::string_view::npos || rest_.substr(0, end).find('\\') != std::string_view::npos) return false;
        into = std::string(rest_.substr(0, end));
        rest_.remove_prefix(end + 1);
        return true;
    }
    bool integer(long long& into) {
        skip_space();
        const bool negative = !rest_.empty() && rest_[0] == '-';
        if (negative) rest_.remove_prefix(1);
        std::size_t digits = 0;
        into = 0;
        // Stops after nine digits, so 999999999 is the largest number and the sum cannot overflow;
        // a tenth digit is refused below rather than left for the next token. For "1.5" this
        // yields 1, and read() then fails at the '.'.
        while (digits < rest_.size() && digits < 9 && rest_[digits] >= '0' && rest_[digits] <= '9')
            into = into * 10 + (rest_[digits++] - '0');
        if (digits == 0 || (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9')) return false;
        rest_.remove_prefix(digits);
        if (negative) into = -into;
        return true;
    }

    // What is still unread, as a view into the caller's text, which must outlive the reader.
    std::string_view rest_;
};

}  // namespace

// A setting points either to a switch (`on`) or to a number (`step`) in SenseSettings. `step` is
// followed whenever `on` is null, so a table row needs one of the two. Switches count as 0 and 1
// here, which lets them share the choice table with the numbers.
int sense_value(const SenseSettings& settings, const SenseSetting& setting) {
    return setting.on != nullptr ? (settings.*setting.on ? 1 : 0) : settings.*setting.step;
}

void set_sense_value(SenseSettings& settings, const SenseSetting& setting, int value) {
    if (setting.on != nullptr) settings.*setting.on = value != 0;
    else settings.*setting.step = value;
}

// Works on its own copy and leaves storing the result to the caller. The setting named by turns_on
// is set to 1 whichever choice was made, and that one's own turns_on is not followed further.
SenseSettings after_choice(SenseSettings settings, const SenseSetting& setting, const SenseChoice& choice) {
    set_sense_value(settings, setting, choice.value);
    if (const SenseSetting* other = setting_of(setting.turns_on)) set_sense_value(settings, *other, 1);
    return settings;
}

std::string sense_settings_text(const SenseSettings& s) {
    std::string text;
    for (const SenseSetting& setting : SENSE_SETTINGS) {
        const int value = sense_value(s, setting);
        const SenseChoice* choice = choice_of(setting, value);
        // The file holds a choice's text, not its number, as parse_sense_settings looks values up
        // by that text; the bare number is written only for a value that no choice has.
        text += std::string(setting.key) + "=" + (choice ? std::string(choice->text) : std::to_string(value)) + "\r\n";
    }
    return text;
}

// Starts from the defaults, so a key the file lacks gets its default and an empty text succeeds.
// When a key is repeated, the last line counts. `into` is written only after the whole text was
// accepted.
bool parse_sense_settings(const std::string& text, SenseSettings& into) {
    SenseSettings read;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = trimmed(rest.substr(0, end));
        // A last line without a line end is still read: substr above took all that was left, and
        // the empty rest then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        // A key of a later version is left alone, so that an older copy still reads the file.
        const SenseSetting* setting = setting_of(trimmed(line.substr(0, eq)));
        if (setting == nullptr) continue;
        const std::string_view value = trimmed(line.substr(eq + 1));
        const SenseChoice* chosen = nullptr;
        for (const SenseChoice& choice : setting->choices)
            if (choice.text == value) chosen = &choice;
        // Stricter than for an unknown key: a known key with an unknown value refuses the whole
        // text.
        if (chosen == nullptr) return false;
        set_sense_value(read, *setting, chosen->value);
    }
    into = read;
    return true;
}

// "values" is the flat object of keys and numbers that read_sense_values_json accepts back;
// "settings" describes the rows in table order, each with its choices.
JsonValue sense_settings_json(const SenseSettings& settings) {
    JsonObject values;
    JsonArray described;
    for (const SenseSetting& setting : SENSE_SETTINGS) {
        values.emplace_back(std::string(setting.key), sense_value(settings, setting));
        JsonArray choices;
        for (const SenseChoice& choice : setting.choices)
            choices.push_back(JsonObject{{"text", choice.text}, {"value", choice.value}, {"label", choice.label}});
        described.push_back(JsonObject{{"key", setting.key},
                                       {"name", setting.name},
                                       {"startsRow", setting.starts_row},
                                       {"label", setting.label},
                                       {"turnsOn", setting.turns_on},
                                       {"choices", std::move(choices)}});
    }
    return JsonObject{{"values", std::move(values)}, {"settings", std::move(described)}};
}

bool read_sense_values_json(std::string_view text, SenseSettings& into) {
    // Starts from the present settings, unlike the file's reader, so the page may send just the
    // keys it changed. A refused text leaves `into` as it was, even if earlier pairs were good.
    SenseSettings read = into;
    const bool ok = FlatJsonReader(text).read([&read](const std::string& key, long long value) {
        const SenseSetting* setting = setting_of(key);
        if (setting == nullptr) return true;
        // At most nine digits are read, so the value fits.
        if (choice_of(*setting, static_cast<int>(value)) == nullptr) return false;
        set_sense_value(read, *setting, static_cast<int>(value));
        return true;
    });
    if (ok) into = read;
    return ok;
}

SenseSettings load_sense_settings(const fs::path& folder) {
    const fs::path file = folder / SENSE_SETTINGS_FILE;
    std::string error;
    const std::optional<std::string> bytes = durable_file::read_whole_file(file, error);
    // No bytes and no error means there is no file yet, which is normal and gets the defaults
    // without a message.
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
    // `ec` is not looked at: if the folder could not be made, the write below fails and reports
    // it.
    fs::create_directories(folder, ec);
    std::string error;
    if (!durable_file::write_whole_file(file, sense_settings_text(settings), error)) {
        std::fprintf(stderr, "settings: %s cannot be written: %s\n", file.string().c_str(), error.c_str());
        return false;
    }
    return true;
}

// Asks for the folder on every call but reads the file only when that folder differs from the one
// last loaded; before the first load loaded_from_ is empty and differs from any path. The
// reference is to settings_, so a later call can change what it shows.
const SenseSettings& SenseSettingsKeeper::current() {
    fs::path folder = folder_();
    // No folder (no home to keep files in): the defaults, never a file in the working folder.
    if (folder.empty()) {
        // Resets only on arrival at "no folder", so changes made without one last in memory while
        // that state lasts.
        if (loaded_from_ != folder) settings_ = {};
        loaded_from_ = std::move(folder);
        return settings_;
    }
    if (loaded_from_ != folder) {
        settings_ = load_sense_settings(folder);
        loaded_from_ = std::move(folder);
    }
    return settings_;
}

void SenseSettingsKeeper::reload() {
    // Only forgets where the settings came from; the next current() reads the file. Without a
    // folder nothing is forgotten, because settings_ is then the only copy.
    if (loaded_from_ && !loaded_from_->empty()) loaded_from_.reset();
}

bool SenseSettingsKeeper::change(const SenseSettings& settings) {
    // Must come first: it sets loaded_from_, which is dereferenced below, and settles the folder,
    // so that the next current() for the same folder does not load over the new settings.
    current();
    settings_ = settings;
    // False means the settings are not on the disk; they still apply in memory.
    return !loaded_from_->empty() && save_sense_settings(*loaded_from_, settings_);
}

}  // namespace kelmiro
