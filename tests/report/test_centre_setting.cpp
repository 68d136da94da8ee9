// The centre's kept connection string on real files in a temporary folder: kept and read
// back as it was given, refused with its reason when it holds a password in any of
// libpq's forms, and a clear sentence when none is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "centre_setting.hpp"
#include "temp_dir.hpp"

namespace kelmiro::centre {
namespace {

namespace fs = std::filesystem;

struct Said {
    std::ostringstream out;
    std::ostringstream err;
    report_program::Host host{out, err, [](const fs::path&) { return false; },
                              [](const std::string&) { return std::optional<std::string>(); }};
};

TEST(CentreSetting, PasswordsAreFoundInEveryForm) {
    struct Case {
        std::string conninfo;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"host=centre.lan dbname=kelmiro user=kelmiro_pc_1", false},
        {"service=kelmiro", false},
        {"host=centre.lan passfile=/home/a/.pgpass sslrootcert=/etc/ca.crt", false},
        {"host=centre.lan user=mypassword", false},
        {"password=x", true},
        {"host=centre.lan password=secret", true},
        {"host=centre.lan\tpassword = 'a b'", true},
        {"postgresql://kelmiro_pc_1@centre.lan/kelmiro", false},
        {"postgresql://kelmiro_pc_1:secret@centre.lan/kelmiro", true},
        {"postgres://kelmiro_pc_1:@centre.lan", true},
        {"postgresql://centre.lan/kelmiro?user=a&password=secret", true},
        {"postgresql://centre.lan/kelmiro?passfile=/p&sslmode=verify-full", false},
    };
    for (const Case& c : cases) EXPECT_EQ(holds_password(c.conninfo), c.holds) << c.conninfo;
}

TEST(CentreSetting, KeptStringComesBackAsGiven) {
    TempDir temp;
    const fs::path data = temp.path() / "사용자" / "kelmiro";
    const std::string conninfo = "host=centre.lan dbname=kelmiro user=kelmiro_사무실_pc_1 sslmode=verify-full";
    Said keep;
    ASSERT_EQ(keep_setting(conninfo, data, keep.host), report_program::EXIT_WRITTEN) << keep.err.str();
    EXPECT_NE(keep.out.str().find("기관 연결 문자열을 저장했습니다"), std::string::npos);
    Said read;
    int status = -1;
    EXPECT_EQ(kept_setting(data, read.host, status), conninfo);
    EXPECT_EQ(read.err.str(), "");
    // Kept again, the new one replaces the old.
    ASSERT_EQ(keep_setting("service=kelmiro", data, keep.host), report_program::EXIT_WRITTEN);
    EXPECT_EQ(kept_setting(data, read.host, status), "service=kelmiro");
    // A file edited by hand with Windows line ends still gives its first line.
    std::ofstream(data / SETTING_FILE_NAME, std::ios::binary) << "service=other\r\n";
    EXPECT_EQ(kept_setting(data, read.host, status), "service=other");
}

TEST(CentreSetting, APasswordIsRefusedAndNothingKept) {
    TempDir temp;
    Said keep;
    EXPECT_EQ(keep_setting("host=centre.lan password=secret", temp.path(), keep.host), report_program::EXIT_USAGE);
    EXPECT_NE(keep.err.str().find("암호(password=)가 있어 쓰지 않습니다"), std::string::npos);
    EXPECT_NE(keep.err.str().find("--keep-password"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp.path() / SETTING_FILE_NAME));
    // Nor is one written into the file by hand used.
    std::ofstream(temp.path() / SETTING_FILE_NAME, std::ios::binary) << "user=a password=secret\n";
    Said read;
    int status = -1;
    EXPECT_EQ(kept_setting(temp.path(), read.host, status), std::nullopt);
    EXPECT_EQ(status, report_program::EXIT_USAGE);
    EXPECT_NE(read.err.str().find("암호(password=)"), std::string::npos);
}

TEST(CentreSetting, NoneKeptIsSaid) {
    TempDir temp;
    for (const fs::path& data : {temp.path() / "없음", fs::path()}) {
        Said read;
        int status = -1;
        EXPECT_EQ(kept_setting(data, read.host, status), std::nullopt);
        EXPECT_EQ(status, report_program::EXIT_USAGE);
        EXPECT_NE(read.err.str().find("저장된 기관 연결 문자열이 없습니다"), std::string::npos);
    }
}

}  // namespace
}  // namespace kelmiro::centre
