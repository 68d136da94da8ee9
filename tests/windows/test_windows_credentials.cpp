// The centre's password on Windows, run under Wine: kept with DPAPI for this account in
// the roaming application-data folder, read back in memory, never written in clear, and
// bound to its target. Each test uses a target of its own process, and removes its file.
#include <gtest/gtest.h>

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <filesystem>
#include <set>
#include <string>

#include "files.hpp"
#include "system/credentials.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
using credentials::Target;

fs::path centre_folder() {
    PWSTR folder = nullptr;
    EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)));
    const fs::path base = folder;
    CoTaskMemFree(folder);
    return base / "Kelmiro" / "centre";
}

std::set<fs::path> kept_files() {
    std::set<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(centre_folder(), error)) files.insert(entry.path());
    return files;
}

class KeptPassword : public ::testing::Test {
protected:
    void TearDown() override {
        for (const fs::path& file : kept_files())
            if (before_.count(file) == 0) fs::remove(file);
    }
    // The files this test added to the folder.
    std::set<fs::path> added() const {
        std::set<fs::path> files;
        for (const fs::path& file : kept_files())
            if (before_.count(file) == 0) files.insert(file);
        return files;
    }
    const std::string process_ = std::to_string(GetCurrentProcessId());
    const Target target_{"db-" + process_ + ".centre.lan", "5432", "kelmiro", "기기_" + process_};
    const std::set<fs::path> before_ = kept_files();
};

TEST_F(KeptPassword, RoundTripsThroughAFileThatHoldsOnlyDpapisOutput) {
    EXPECT_EQ(credentials::saved_password(target_), std::nullopt) << "nothing kept yet";
    const std::string password = "centre-비밀-" + process_;
    std::string error;
    ASSERT_TRUE(credentials::save_password(target_, password, &error)) << error;
    EXPECT_EQ(credentials::saved_password(target_), password);

    const auto files = added();
    ASSERT_EQ(files.size(), 1u);
    const std::string sealed = read_bytes(*files.begin());
    EXPECT_EQ(sealed.find("centre-"), std::string::npos) << "the password in clear";
    EXPECT_EQ(sealed.find(target_.host), std::string::npos) << "the target in clear";
    // The whole file is DPAPI's blob: it alone gives the password back, for this account,
    // with the target as its extra entropy.
    std::string entropy;
    for (const std::string& field : {target_.host, target_.port, target_.dbname, target_.user}) entropy += field + '\0';
    DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(entropy.data())};
    DATA_BLOB output{};
    ASSERT_TRUE(CryptUnprotectData(&input, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(output.pbData), output.cbData), password);
    LocalFree(output.pbData);
}

TEST_F(KeptPassword, ASecondSaveReplacesTheFirstAndOtherTargetsKeepTheirOwn) {
    Target other = target_;
    other.user += "_other";
    std::string error;
    ASSERT_TRUE(credentials::save_password(target_, "first", &error)) << error;
    ASSERT_TRUE(credentials::save_password(other, "other", &error)) << error;
    ASSERT_TRUE(credentials::save_password(target_, "second", &error)) << error;
    EXPECT_EQ(credentials::saved_password(target_), "second");
    EXPECT_EQ(credentials::saved_password(other), "other");
    EXPECT_EQ(added().size(), 2u) << "one file per target";
    Target port = target_;
    port.port = "5433";
    EXPECT_EQ(credentials::saved_password(port), std::nullopt);
}

TEST_F(KeptPassword, AFileCopiedUnderAnotherTargetsNameDecryptsToNothing) {
    Target other = target_;
    other.dbname = "other";
    std::string error;
    ASSERT_TRUE(credentials::save_password(other, "placeholder", &error)) << error;
    const fs::path other_file = *added().begin();
    ASSERT_TRUE(credentials::save_password(target_, "the target's", &error)) << error;
    fs::path target_file;
    for (const fs::path& file : added())
        if (file != other_file) target_file = file;
    ASSERT_FALSE(target_file.empty());

    write_bytes(other_file, read_bytes(target_file));
    EXPECT_EQ(credentials::saved_password(other), std::nullopt);
    write_bytes(target_file, "not DPAPI's output");
    EXPECT_EQ(credentials::saved_password(target_), std::nullopt);
}

}  // namespace
}  // namespace kelmiro
