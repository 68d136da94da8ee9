// The rules for a player's name and the list file's reading and writing; see
// player_list.hpp. Pure functions on text.
#include "household/player_list.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <set>

#include "sessions/session_name.hpp"
#include "text/utf8.hpp"

namespace kelmiro::players {
namespace {

// The largest id that a list row may carry: far more players than any centre has, and
// far from the overflow of an int.
constexpr long long LARGEST_ID = 999'999'999;

// The values index the `found` array in name_problem, so a new kind needs a larger array there.
enum class Kind { allowed, space, invisible, slash, backslash, emoji, other };

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// Whole syllables, then the single letters: Jamo, compatibility Jamo (what a keyboard gives for a
// lone consonant) and the two extended Jamo blocks.
bool is_hangul(char32_t c) {
    return in(c, 0xAC00, 0xD7A3) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F) || in(c, 0xA960, 0xA97F) ||
           in(c, 0xD7B0, 0xD7FF);
}

// Latin letters: the basic ones and those with marks of Latin-1 and Latin Extended-A.
bool is_latin_letter(char32_t c) {
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the Latin-1
    // letters.
    return in(c, 'A', 'Z') || in(c, 'a', 'z') || (in(c, 0xC0, 0xFF) && c != 0xD7 && c != 0xF7) ||
           in(c, 0x100, 0x17F);
}

// Variation selectors, tag characters and the enclosing keycap (0x20E3) count too, so a digit
// dressed up as a keycap is refused although the digit alone is allowed.
bool is_emoji(char32_t c) {
    return in(c, 0x1F000, 0x1FAFF) || in(c, 0x2600, 0x27BF) || in(c, 0x2B00, 0x2BFF) || in(c, 0x2300, 0x23FF) ||
           in(c, 0xFE00, 0xFE0F) || in(c, 0xE0000, 0xE007F) || c == 0x3030 || c == 0x303D || c == 0x3297 ||
           c == 0x3299 || c == 0x20E3;
}

// Characters that show nothing or steer the text: control codes, joiners, direction marks.
bool is_invisible(char32_t c) {
    return c < 0x20 || in(c, 0x7F, 0x9F) || c == 0xAD || in(c, 0x200B, 0x200F) || in(c, 0x2028, 0x202E) ||
           in(c, 0x2060, 0x206F) || c == 0xFEFF;
}

// Only the plain space is Kind::space: a tab is invisible, and the wide ideographic space falls
// through to other.
Kind kind_of(char32_t c) {
    if (c == ' ') return Kind::space;
    if (is_hangul(c) || is_latin_letter(c) || in(c, '0', '9') || c == '.' || c == '-' || c == '_')
        return Kind::allowed;
    if (is_invisible(c)) return Kind::invisible;
    if (c == '/') return Kind::slash;
    if (c == '\\') return Kind::backslash;
    if (is_emoji(c)) return Kind::emoji;
    return Kind::other;
}

char32_t lower_latin(char32_t c) {
    if (in(c, 'A', 'Z') || (in(c, 0xC0, 0xDE) && c != 0xD7)) return c + 0x20;
    // Latin Extended-A pairs its capitals and small letters as even and odd, shifted by
    // one in the middle stretch, with a lone capital Y with diaeresis.
    if (in(c, 0x100, 0x137) || in(c, 0x14A, 0x177)) return c | 1;
    // In these stretches the capitals are the odd ones: 0x141 becomes 0x142, while 0x142 is even
    // and stays. Above, the capitals are even, so 0x100 becomes 0x101 by setting the low bit.
    if ((in(c, 0x139, 0x148) || in(c, 0x179, 0x17E)) && (c & 1)) return c + 1;
    // Its small letter lies in Latin-1, outside the pairs.
    if (c == 0x178) return 0xFF;
    return c;
}

// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9: Windows opens a device for such a name,
// whatever follows after a dot and in any case.
bool is_device_name(std::string_view name) {
    // Without a dot, find gives npos and the whole name is the stem. "con .txt" gives "con " and,
    // with the trailing space dropped, "con".
    std::string stem(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    // Only ASCII letters change; the bytes of a multi-byte UTF-8 character are all 0x80 or above
    // and pass untouched.
    for (char& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // The digit must be the fourth and last character, so COM0 and COM10 are ordinary names.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

// Counts code points, not bytes: a whole Hangul syllable is three bytes in UTF-8 but counts as
// one. The loop ends only because decode moves on by at least one byte each time.
std::size_t length_of(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += utf8::decode(text, at).length) ++count;
    return count;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

// ---- The list file's records --------------------------------------------------------

struct Record {
    std::vector<std::string> fields;
    int line = 0;         // the line it starts on, from 1
    bool torn = false;    // a quoted field still open at the end of the bytes
};

// The records of a CSV text; a line end is CR LF, LF or CR, also inside quotes.
std::vector<Record> records_of(std::string_view text) {
    std::vector<Record> records;
    std::size_t at = 0;
    int line = 1;
    while (at < text.size()) {
        Record record;
        record.line = line;
        std::string field;
        bool quoted = false, was_quoted = false, done = false;
        while (at < text.size() && !done) {
            const char c = text[at];
            if (quoted) {
                // The doubled quote must be tested before the single one, which would otherwise
                // close the field halfway through the pair.
                if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                    field += '"';
                    at += 2;
                } else if (c == '"') {
                    quoted = false;
                    ++at;
                } else {
                    // CR LF inside quotes counts as one line: the CR is passed over here and the
                    // LF after it is counted.
                    if (c == '\n' || (c == '\r' && !(at + 1 < text.size() && text[at + 1] == '\n'))) ++line;
                    field += c;
                    ++at;
                }
            } else if (c == '"' && field.empty() && !was_quoted) {
                // A quote opens a quoted field only as its first character; in a"b it is ordinary
                // text.
                quoted = was_quoted = true;
                ++at;
            } else if (c == ',') {
                record.fields.push_back(std::move(field));
                // A string that was moved from has no promised content, so it is emptied before
                // the next field.
                field.clear();
                was_quoted = false;
                ++at;
            } else if (c == '\r' || c == '\n') {
                at += (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
                ++line;
                done = true;
            } else {
                field += c;
                ++at;
            }
        }
        // Line ends do not finish a record inside quotes, so this can be true only for the last
        // record, when the text ran out.
        record.torn = quoted;
        // Pushed even when empty: a blank line gives one empty field and "1," gives two. Hence
        // each record has at least one field, and read_list may take fields[0] without a test.
        record.fields.push_back(std::move(field));
        records.push_back(std::move(record));
    }
    return records;
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// A line of nothing but commas, spaces and tabs is blank too, as a spreadsheet may leave behind.
bool is_blank(const Record& record) {
    return std::all_of(record.fields.begin(), record.fields.end(),
                       [](const std::string& field) { return trimmed(field).empty(); });
}

// The digit test comes first because from_chars would accept a minus sign. Leading zeros pass
// ("007" is 7), and a number too large for long long gives nothing.
std::optional<long long> number_of(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A short, printable form of what a row held, for the note on standard error.
std::string shown(std::string_view text) {
    std::string out;
    for (const unsigned char c : text.substr(0, 40)) out += (c < 0x20 || c == 0x7F) ? '?' : static_cast<char>(c);
    return "\"" + out + (text.size() > 40 ? "...\"" : "\"");
}

}  // namespace

// A space is only remembered, then written before the next other character. So runs shrink to one,
// and spaces at either end vanish: "  Kim   Lee " becomes "Kim Lee". Tabs and other white space
// are kept, for name_problem to refuse.
std::string tidy_name(std::string_view typed) {
    std::string out;
    bool space = false;
    for (const char c : typed) {
        if (c == ' ') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Two names with the same key count as the same name: " KIM  Lee" and "Kim lee" both give "kim
// lee". The key is for comparing and is not meant to be shown or stored.
std::string name_key(std::string_view typed) {
    const std::string tidy = tidy_name(typed);
    std::string key;
    for (std::size_t at = 0; at < tidy.size();) {
        const utf8::Decoded d = utf8::decode(tidy, at);
        if (d.valid)
            utf8::append(key, lower_latin(d.code_point));
        else
            key += tidy[at];
        at += d.length;
    }
    return key;
}

// Nothing means that the name may be used. The rules are applied to the tidied form, so a caller
// that accepts the name must store tidy_name(typed), as read_list does. `except_id` leaves one
// player out of the duplicate test, so that a player can keep their own name or change only its
// capitals.
std::optional<std::string> name_problem(std::string_view typed, const std::vector<Player>& list, int except_id) {
    if (typed.empty()) return "이름을 입력해 주세요.";
    const std::string name = tidy_name(typed);
    if (name.empty()) return "이름이 빈칸뿐입니다. 글자를 입력해 주세요.";
    if (!valid_utf8(name)) return "이름에 읽을 수 없는 글자가 있습니다. 다시 입력해 주세요.";

    // All kinds are gathered before any is reported, so with several bad characters the message
    // follows the order of the tests below, not the order in the name.
    std::array<bool, 7> found{};
    for (std::size_t at = 0; at < name.size();) {
        const utf8::Decoded d = utf8::decode(name, at);
        found[static_cast<std::size_t>(kind_of(d.code_point))] = true;
        at += d.length;
    }
    const auto has = [&](Kind kind) { return found[static_cast<std::size_t>(kind)]; };
    if (has(Kind::invisible)) return "이름에 보이지 않는 제어 문자가 들어 있습니다. 지우고 다시 입력해 주세요.";
    if (has(Kind::slash)) return "이름에 / 기호는 쓸 수 없습니다.";
    if (has(Kind::backslash)) return "이름에 \\ 기호는 쓸 수 없습니다.";
    if (has(Kind::emoji)) return "이름에 그림 문자(이모지)는 쓸 수 없습니다.";
    if (has(Kind::other)) return "이름에는 한글, 영문, 숫자, 빈칸과 . - _ 만 쓸 수 있습니다.";
    if (name.find("..") != std::string::npos) return "이름에 마침표 두 개(..)를 이어 쓸 수 없습니다.";
    if (is_device_name(name)) return "이 이름은 컴퓨터가 따로 쓰는 이름이라 쓸 수 없습니다. 다른 이름을 입력해 주세요.";
    if (length_of(name) > MAX_NAME_LENGTH) return "이름은 20자까지 쓸 수 있습니다.";
    const std::string key = name_key(name);
    // Keys are compared, not names, so a difference only in Latin capitals or spacing is still a
    // duplicate.
    for (const Player& player : list)
        if (player.id != except_id && name_key(player.name) == key)
            return "같은 이름이 이미 있습니다. 다른 이름을 입력해 주세요.";
    return std::nullopt;
}

// For id 3 this tries "사용자 3", then "사용자 3-2", "사용자 3-3" and so on. The loop ends because only a
// duplicate can refuse these names and the list is finite; a new base that broke another rule in
// name_problem would keep it running without end.
std::string fallback_name(int id, const std::vector<Player>& list) {
    const std::string base = "사용자 " + std::to_string(id);
    std::string name = base;
    for (int n = 2; name_problem(name, list); ++n) name = base + "-" + std::to_string(n);
    return name;
}

// Damage never stops the reading: each fault leaves a note in `skipped` and the next row is tried.
// Good rows are taken first, then the nameless ones get names, and last come the folders without a
// row, so that made-up names give way to the names in the file.
ListRead read_list(std::string_view bytes, const std::vector<int>& folder_ids) {
    ListRead read;
    // A UTF-8 byte order mark, which spreadsheet programs often write, would otherwise stick to
    // the first id and hide the header.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    std::vector<Record> records = records_of(bytes);
    const auto note = [&](const Record& record, const std::string& what) {
        read.skipped.push_back("line " + std::to_string(record.line) + ": " + what);
    };
    std::set<int> ids;
    // Rows whose id stands but whose name does not; they get their names once every
    // good name is known, so that a fallback never takes a name that a later row holds.
    std::vector<std::size_t> nameless;
    bool first = true;
    for (const Record& record : records) {
        if (is_blank(record)) continue;
        const std::string id_text = trimmed(record.fields[0]);
        if (first) {
            // Cleared by the first row that is not blank, whatever it holds. A later row with "id"
            // is no header and is noted as a bad id.
            first = false;
            std::string lower = id_text;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // A header is welcome but not needed: a caregiver may start with the first name.
            if (lower == "id") continue;
        }
        // Skipped before its id is claimed, since the cut may have lost part of the name. If the
        // player's folder is in `folder_ids`, the last loop lists the player again under a
        // fallback name.
        if (record.torn) {
            note(record, "a torn last line is skipped");
            continue;
        }
        if (id_text.empty()) {
            note(record, "a row without an id is skipped");
            continue;
        }
        const std::optional<long long> id = number_of(id_text);
        // The range is tested on the long long, before the casts to int below.
        if (!id || *id < 1 || *id > LARGEST_ID) {
            note(record, "the id " + shown(id_text) + " is not a number from 1 to " + std::to_string(LARGEST_ID) +
                             "; the row is skipped");
            continue;
        }
        // The id is claimed before the name is looked at: a row with a bad name still keeps its
        // player, and of two rows with one id the earlier wins.
        if (!ids.insert(static_cast<int>(*id)).second) {
            note(record, "the id " + std::to_string(*id) + " is already taken by an earlier row; the row is skipped");
            continue;
        }
        // A row with an id alone gets an empty name here, which name_problem refuses, so the
        // player is kept under a fallback name.
        const std::string name = record.fields.size() > 1 ? record.fields[1] : std::string();
        bool extra = false;
        // Empty extra columns do no harm: "3,Kim,," is a good row.
        for (std::size_t i = 2; i < record.fields.size(); ++i) extra = extra || !trimmed(record.fields[i]).empty();
        std::optional<std::string> problem;
        if (extra)
            problem = "more than two columns";
        else if (!valid_utf8(name))
            problem = "a name that is not UTF-8";
        else if (name_problem(name, read.players))
            problem = "the name " + shown(name) + " breaks the rules for a name";
        if (problem) {
            note(record, *problem + "; player " + std::to_string(*id) + " is kept under a name of its own");
            // The index of the entry pushed just below, so this line must stay before the
            // push_back.
            nameless.push_back(read.players.size());
        }
        // The empty name stands in until the loop below fills it. It matches no real name in the
        // duplicate test, because an accepted name is never empty.
        read.players.push_back({static_cast<int>(*id), problem ? std::string() : tidy_name(name)});
    }
    // Each name is stored before the next is chosen, so every later choice sees it and no two
    // fallback names clash.
    for (const std::size_t at : nameless) read.players[at].name = fallback_name(read.players[at].id, read.players);

    // A sorted copy without repeats: restored players come after the file's rows in rising id,
    // whatever order the folders were found in.
    std::vector<int> restored(folder_ids);
    std::sort(restored.begin(), restored.end());
    restored.erase(std::unique(restored.begin(), restored.end()), restored.end());
    for (const int id : restored) {
        if (id < 1 || ids.count(id)) continue;
        ids.insert(id);
        read.players.push_back({id, fallback_name(id, read.players)});
        read.skipped.push_back("the folder of player " + std::to_string(id) + " has no row; it is listed as \"" +
                               read.players.back().name + "\"");
    }
    return read;
}

// Writes what read_list can read back: a header, then one row for each player, in the order of the
// list.
std::string write_list(const std::vector<Player>& list) {
    std::string out(LIST_HEADER);
    out += "\r\n";
    for (const Player& player : list) {
        out += std::to_string(player.id);
        out += ',';
        // A field is quoted when it holds a comma, a quote or a line end, or has a space at either
        // end. Inside, each quote is doubled, so a,"b is written as "a,""b", which records_of
        // turns back.
        if (player.name.find_first_of(",\"\r\n") == std::string::npos && !player.name.starts_with(' ') &&
            !player.name.ends_with(' ')) {
            out += player.name;
        } else {
            out += '"';
            for (const char c : player.name) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        }
        out += "\r\n";
    }
    return out;
}

// Folders count as well as rows, so a new player never gets the id, and with it the old sessions,
// of a folder that lost its row. With no players and no folders the first id is 1.
int next_id(const std::vector<Player>& list, const std::vector<int>& folder_ids) {
    int largest = 0;
    for (const Player& player : list) largest = std::max(largest, player.id);
    for (const int id : folder_ids) largest = std::max(largest, id);
    return largest + 1;
}

// A leading zero is refused so that one id has one folder name: "007" would read as 7, whose
// folder is "7". This also rules out 0 itself.
std::optional<int> folder_id(std::string_view folder_name) {
    if (folder_name.empty() || folder_name.front() == '0') return std::nullopt;
    const std::optional<long long> id = number_of(folder_name);
    if (!id || *id > LARGEST_ID) return std::nullopt;
    return static_cast<int>(*id);
}

std::filesystem::path players_dir(const std::filesystem::path& session_dir) { return session_dir / "players"; }

std::filesystem::path list_file(const std::filesystem::path& session_dir) {
    return players_dir(session_dir) / "players.csv";
}

// to_string writes no leading zeros, so folder_id reads the same id back from the name.
std::filesystem::path player_dir(const std::filesystem::path& session_dir, int id) {
    return players_dir(session_dir) / std::to_string(id);
}

std::filesystem::path player_session_file(const std::filesystem::path& session_dir, int id,
                                          std::string_view game_key) {
    return player_dir(session_dir, id) / session_name::file_name(game_key);
}

}  // namespace kelmiro::players
