// The centre's password on Windows, run under Wine: kept with DPAPI for this account in
// the roaming application-data folder, read back in memory, never written in clear, and
// bound to its target. Each test uses a target of its own process, and removes its file.
#include <gtest/gtest.h>

#include <windows.h>
#include <dpapi.h>
#include <shlobj.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files.hpp"
#include "files/durable_file.hpp"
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

// DPAPI's own decryption of a file's bytes for this account, with the target as the extra
// entropy (its four fields, each ended by a NUL).
std::optional<std::string> unprotected(const std::string& sealed, const Target& target) {
    std::string entropy;
    for (const std::string& field : {target.host, target.port, target.dbname, target.user}) entropy += field + '\0';
    DATA_BLOB input{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    DATA_BLOB extra{static_cast<DWORD>(entropy.size()), reinterpret_cast<BYTE*>(entropy.data())};
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return std::nullopt;
    std::string plain(reinterpret_cast<const char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);
    return plain;
}

// The folder's files that DPAPI decrypts for this target: other tests may keep theirs
// in the same folder at the same time.
std::vector<fs::path> files_of(const Target& target) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(centre_folder(), error)) {
        // With delete sharing, as the program reads, so that another test's save may
        // replace its own file meanwhile.
        std::string why;
        const auto bytes = durable_file::read_whole_file(entry.path(), why);
        if (bytes && unprotected(*bytes, target)) files.push_back(entry.path());
    }
    return files;
}

class KeptPassword : public ::testing::Test {
protected:
    void TearDown() override {
        for (const fs::path& file : mine_) fs::remove(file);
    }
    // Saves, and notes the target's file for removal at the end.
    void save(const Target& target, const std::string& password) {
        std::string error;
        ASSERT_TRUE(credentials::save_password(target, password, &error)) << error;
        for (const fs::path& file : files_of(target)) mine_.insert(file);
    }
    const std::string process_ = std::to_string(GetCurrentProcessId());
    const Target target_{"db-" + process_ + ".centre.lan", "5432", "kelmiro", "기기_" + process_};
    std::set<fs::path> mine_;
};

TEST_F(KeptPassword, RoundTripsThroughAFileThatHoldsOnlyDpapisOutput) {
    EXPECT_EQ(credentials::saved_password(target_), std::nullopt) << "nothing kept yet";
    const std::string password = "centre-비밀-" + process_;
    save(target_, password);
    EXPECT_EQ(credentials::saved_password(target_), password);

    const auto files = files_of(target_);
    ASSERT_EQ(files.size(), 1u);
    const std::string sealed = read_bytes(files.front());
    EXPECT_EQ(sealed.find("centre-"), std::string::npos) << "the password in clear";
    EXPECT_EQ(sealed.find(target_.host), std::string::npos) << "the target in clear";
    // The whole file is DPAPI's output: DPAPI alone gives the password back from it.
    EXPECT_EQ(unprotected(sealed, target_), password);
}

TEST_F(KeptPassword, ASecondSaveReplacesTheFirstAndOtherTargetsKeepTheirOwn) {
    Target other = target_;
    other.user += "_other";
    save(target_, "first");
    save(other, "other");
    save(target_, "second");
    EXPECT_EQ(credentials::saved_password(target_), "second");
    EXPECT_EQ(credentials::saved_password(other), "other");
    ASSERT_EQ(files_of(target_).size(), 1u) << "one file per target";
    ASSERT_EQ(files_of(other).size(), 1u);
    EXPECT_NE(files_of(target_), files_of(other));
    Target port = target_;
    port.port = "5433";
    EXPECT_EQ(credentials::saved_password(port), std::nullopt);
}

TEST_F(KeptPassword, AFileCopiedUnderAnotherTargetsNameDecryptsToNothing) {
    Target other = target_;
    other.dbname = "other";
    save(other, "placeholder");
    save(target_, "the target's");
    ASSERT_EQ(files_of(other).size(), 1u);
    ASSERT_EQ(files_of(target_).size(), 1u);
    const fs::path other_file = files_of(other).front();
    const fs::path target_file = files_of(target_).front();

    write_bytes(other_file, read_bytes(target_file));
    EXPECT_EQ(credentials::saved_password(other), std::nullopt);
    write_bytes(target_file, "not DPAPI's output");
    EXPECT_EQ(credentials::saved_password(target_), std::nullopt);
}

}  // namespace
}  // namespace kelmiro
