// The centre's password on Linux: the target's line of libpq's password file in a real
// home folder (a temporary one), written with libpq's escaping, the file left 0600, every
// other line kept; the program itself never holds a saved password there.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "files.hpp"
#include "system/credentials.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using credentials::Target;

// HOME is the temporary folder and PGPASSFILE unset for the test, then both as they were.
class PasswordFile : public ::testing::Test {
protected:
    void SetUp() override {
        keep("HOME", home_);
        keep("PGPASSFILE", passfile_);
        setenv("HOME", temp_.path().c_str(), 1);
        unsetenv("PGPASSFILE");
    }
    void TearDown() override {
        restore("HOME", home_);
        restore("PGPASSFILE", passfile_);
    }
    fs::path file() const { return temp_.path() / ".pgpass"; }
    unsigned mode() const {
        struct stat info {};
        EXPECT_EQ(::stat(file().c_str(), &info), 0);
        return info.st_mode & 07777;
    }
    TempDir temp_;

private:
    static void keep(const char* name, std::optional<std::string>& into) {
        if (const char* value = std::getenv(name)) into = value;
    }
    static void restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    std::optional<std::string> home_, passfile_;
};

TEST_F(PasswordFile, NewFileIsTheOwnersOnlyAndHoldsTheLineAsLibpqReadsIt) {
    struct Case {
        Target target;
        std::string password, line;
    };
    const Case cases[] = {
        {{"db.centre.lan", "5432", "kelmiro", "device_3f2a"}, "s3cret", "db.centre.lan:5432:kelmiro:device_3f2a:s3cret\n"},
        // ':' would end a field and '\' starts an escape: both are escaped.
        {{"fe80::1", "5432", "kel\\miro", "a:b"}, "p:w\\d", "fe80\\:\\:1:5432:kel\\\\miro:a\\:b:p\\:w\\\\d\n"},
        // An empty field matches any value; a field that is '*' itself is not a wildcard.
        {{"", "", "kelmiro", "*"}, "*", "*:*:kelmiro:\\*:\\*\n"},
        {{"nas", "6543", "센터", "기기"}, "비밀 번호", "nas:6543:센터:기기:비밀 번호\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fs::remove(file());
        std::string error;
        ASSERT_TRUE(credentials::save_password(c.target, c.password, &error)) << error;
        EXPECT_EQ(read_bytes(file()), c.line);
        EXPECT_EQ(mode(), 0600u);
        EXPECT_EQ(credentials::saved_password(c.target), std::nullopt) << "libpq reads the file itself";
    }
}

TEST_F(PasswordFile, TheTargetsLineIsReplacedAndPutFirstEveryOtherLineKept) {
    const Target target{"db.centre.lan", "5432", "kelmiro", "device_1"};
    // The old line of the target is written with an escape libpq accepts but we would not write.
    write_bytes(file(),
                "# the centre's accounts\n"
                "*:*:*:postgres:admin-pw\n"
                "db.centre.lan:5432:kelmiro:\\device_1:old-pw\n"
                "db.centre.lan:5432:kelmiro:device_2:other-pw\n"
                "\n"
                "db.centre.lan:5432:kelmiro:device_1\n");
    ASSERT_EQ(::chmod(file().c_str(), 0644), 0);

    std::string error;
    ASSERT_TRUE(credentials::save_password(target, "new-pw", &error)) << error;
    // libpq takes the first line that matches, so the new line goes before any wildcard.
    EXPECT_EQ(read_bytes(file()),
              "db.centre.lan:5432:kelmiro:device_1:new-pw\n"
              "# the centre's accounts\n"
              "*:*:*:postgres:admin-pw\n"
              "db.centre.lan:5432:kelmiro:device_2:other-pw\n"
              "\n"
              "db.centre.lan:5432:kelmiro:device_1\n");
    EXPECT_EQ(mode(), 0600u);

    ASSERT_TRUE(credentials::save_password(target, "newer-pw", &error)) << error;
    const std::string text = read_bytes(file());
    EXPECT_EQ(text.rfind("db.centre.lan:5432:kelmiro:device_1:newer-pw\n# the centre's accounts\n", 0), 0u) << text;
    EXPECT_EQ(text.find("new-pw\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(temp_.path() / ".pgpass.kelmiro-part"));
}

TEST_F(PasswordFile, PgpassfileIsWhereLibpqLooksWhenSet) {
    const fs::path elsewhere = temp_.path() / "conf" / "centre.pgpass";
    fs::create_directories(elsewhere.parent_path());
    setenv("PGPASSFILE", elsewhere.c_str(), 1);
    std::string error;
    ASSERT_TRUE(credentials::save_password({"nas", "5432", "kelmiro", "tablet"}, "pw", &error)) << error;
    EXPECT_EQ(read_bytes(elsewhere), "nas:5432:kelmiro:tablet:pw\n");
    EXPECT_FALSE(fs::exists(file()));
}

TEST_F(PasswordFile, ALineBreakIsRefusedWithoutTouchingTheFileOrNamingThePassword) {
    write_bytes(file(), "nas:5432:kelmiro:tablet:kept\n");
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    const std::pair<Target, std::string> cases[] = {
        {{"nas", "5432", "kelmiro", "tablet"}, "line\nbreak-pw"},
        {{"nas", "5432", "kelmiro", "tab\rlet"}, "carriage-pw"},
    };
    for (const auto& [target, password] : cases) {
        std::string error;
        EXPECT_FALSE(credentials::save_password(target, password, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("-pw"), std::string::npos) << error;
        EXPECT_EQ(read_bytes(file()), "nas:5432:kelmiro:tablet:kept\n");
    }
}

}  // namespace
}  // namespace kelmiro
