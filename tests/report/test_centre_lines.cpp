// What a push takes from a file: its complete lines as a table of files (line ends of every
// kind, a torn tail, headers and empty lines), the occurrences that keep repeated rows
// apart, SHA-256 against Python's hashlib, and which hosts get a checked TLS by default.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "centre_lines.hpp"
#include "python.hpp"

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
        const Digest digest = sha256(text);
        std::string hex;
        for (std::uint8_t b : digest) {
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

}  // namespace
}  // namespace kelmiro::centre
