// What a push takes from a file: its complete lines as a table of files (line ends of every
// kind, a torn tail, headers and empty lines), the occurrences that keep repeated rows
// apart, SHA-256 against Python's hashlib, which hosts get a checked TLS by default, and
// a tablet's ZIP as Python's zipfile writes it: read whole, or refused whole.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "centre_lines.hpp"
#include "python.hpp"
#include "zip_entries.hpp"

namespace kelmiro::centre {
namespace {

using kelmiro::run_python;

constexpr std::string_view HEADER = "a,b";

struct LinesCase {
    std::string file;
    std::vector<std::string> lines;
    bool torn;
};

TEST(CentreLines, CompleteLinesKeepTheirEndsAndLeaveATornTail) {
    const std::vector<LinesCase> cases = {
        {"", {}, false},
        {"a,b\r\n1,2\r\n", {"1,2\r\n"}, false},
        {"\xEF\xBB\xBF" "a,b\r\n1,2\n3,4\r5,6\r\n", {"1,2\n", "3,4\r", "5,6\r\n"}, false},
        {"a,b\r\n1,2\r\n1,2", {"1,2\r\n"}, true},
        // A CR that ends the file may be half of a CR LF.
        {"1,2\r", {}, true},
        {"1,2\r\n\r\n\r\na,b\r\n3,4\r\n", {"1,2\r\n", "3,4\r\n"}, false},
        {"no end", {}, true},
    };
    for (const LinesCase& c : cases) {
        const FileLines got = complete_lines(c.file, HEADER);
        EXPECT_EQ(std::vector<std::string>(got.lines.begin(), got.lines.end()), c.lines) << c.file;
        EXPECT_EQ(got.torn, c.torn) << c.file;
    }
}

TEST(CentreLines, OccurrencesCountIdenticalLinesBefore) {
    const std::vector<std::string_view> lines = {"x\r\n", "y\r\n", "x\r\n", "x\n", "x\r\n", "y\r\n"};
    const std::vector<std::uint32_t> want = {0, 0, 1, 0, 2, 1};
    EXPECT_EQ(occurrences(lines), want);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(occurrence_of(lines, i), want[i]) << i;
}

TEST(CentreLines, Sha256IsPythonsHashlib) {
    // Lengths around the 55/56/64-byte edges of the padding, and a long one.
    for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i * 7 % 26);
        const std::optional<Digest> digest = sha256(text);
        ASSERT_TRUE(digest) << size;
        std::string hex;
        for (std::uint8_t b : *digest) {
            static constexpr char HEX[] = "0123456789abcdef";
            hex += HEX[b >> 4];
            hex += HEX[b & 15];
        }
        const std::string want =
            run_python("import hashlib, sys; print(hashlib.sha256(sys.argv[1].encode()).hexdigest(), end='')", {text});
        EXPECT_EQ(hex, want) << size;
    }
}

TEST(CentreLines, OnlyLocalHostsGoWithoutACheckedCertificate) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", false},          {"localhost", false},         {"127.0.0.1", false},
        {"::1", false},       {"/var/run/postgresql", false}, {"@abstract", false},
        {"centre.lan", true}, {"192.168.0.10", true},       {"localhost,nas.lan", true},
        {"localhost,/tmp", false}, {"127.0.0.2", true},
    };
    for (const auto& [hosts, leaves] : cases) EXPECT_EQ(leaves_the_machine(hosts), leaves) << hosts;
}

TEST(CentreLines, RandomUuidsAreVersionFourAndDiffer) {
    const std::string a = random_uuid();
    const std::string b = random_uuid();
    EXPECT_TRUE(is_uuid(a)) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a[14], '4');
    EXPECT_NE(std::string_view("89ab").find(a[19]), std::string_view::npos) << a;
    EXPECT_FALSE(is_uuid("00000000-0000-4000-8000-00000000000"));
    EXPECT_FALSE(is_uuid("00000000-0000-4000-8000-00000000000G"));
}

// A ZIP from Python's zipfile of (name, text) entries, each stored or, with `deflate`,
// compressed; `damage` flips the byte at that offset from the end (0 for none) and `cut`
// drops that many bytes from the end.
std::string python_zip(const std::vector<std::pair<std::string, std::string>>& entries, bool deflate = false,
                       int damage = 0, int cut = 0) {
    std::vector<std::string> arguments = {deflate ? "1" : "0", std::to_string(damage), std::to_string(cut)};
    for (const auto& [name, text] : entries) {
        arguments.push_back(name);
        arguments.push_back(text);
    }
    const std::string hex = run_python(
        "import io, sys, warnings, zipfile\n"
        "warnings.simplefilter('ignore')\n"
        "deflate, damage, cut = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])\n"
        "out = io.BytesIO()\n"
        "method = zipfile.ZIP_DEFLATED if deflate else zipfile.ZIP_STORED\n"
        "with zipfile.ZipFile(out, 'w') as z:\n"
        "    for name, text in zip(sys.argv[4::2], sys.argv[5::2]):\n"
        "        z.writestr(zipfile.ZipInfo(name, (2026, 12, 19, 10, 0, 0)), text.encode(), compress_type=method)\n"
        "data = bytearray(out.getvalue())\n"
        "if damage: data[-damage] ^= 1\n"
        "print(bytes(data[:len(data) - cut]).hex(), end='')\n",
        arguments);
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(TabletZip, StoredEntriesAreReadAsTheyWere) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"players/players.csv", "id,name\r\n1,김영희\r\n"},
        {"players/1/kelmiro_sessions.csv", "a,b\r\n1,2\r\n"},
        {"kelmiro_centre_device.txt", "00000000-0000-4000-8000-000000000000\r\n"},
        {"empty.csv", ""},
    };
    const ZipRead read = read_zip(python_zip(entries));
    EXPECT_EQ(read.problem, "");
    EXPECT_EQ(read.entries, (std::map<std::string, std::string>(entries.begin(), entries.end())));
    EXPECT_EQ(read_zip(python_zip({})).problem, "");
}

TEST(TabletZip, AnythingElseIsRefusedWhole) {
    struct Case {
        std::string what;
        std::string zip;
    };
    const std::pair<std::string, std::string> good = {"players/players.csv", "id,name\r\n"};
    const std::vector<Case> cases = {
        {"deflate", python_zip({good, {"a.csv", "x,y\r\n"}}, true)},
        {"a parent", python_zip({good, {"../a.csv", "x"}})},
        {"a parent inside", python_zip({{"players/../../a.csv", "x"}})},
        {"absolute", python_zip({{"/etc/a.csv", "x"}})},
        {"a backslash", python_zip({{"players\\1\\a.csv", "x"}})},
        {"a drive", python_zip({{"C:/a.csv", "x"}})},
        {"an empty part", python_zip({{"players//a.csv", "x"}})},
        {"a dot part", python_zip({{"./a.csv", "x"}})},
        {"a folder entry", python_zip({{"players/", ""}})},
        {"the same name twice", python_zip({good, good})},
        // The last byte of the entry's data, just before the central directory.
        {"damaged bytes", python_zip({{"a.csv", "x,y\r\n"}}, false, 22 + 46 + 5 + 1)},
        {"cut short", python_zip({good}, false, 0, 10)},
        {"not a zip", "id,name\r\n1,a\r\n"},
        {"nothing", ""},
    };
    for (const Case& c : cases) {
        const ZipRead read = read_zip(c.zip);
        EXPECT_NE(read.problem, "") << c.what;
        EXPECT_TRUE(read.entries.empty()) << c.what;
    }
}

}  // namespace
}  // namespace kelmiro::centre
