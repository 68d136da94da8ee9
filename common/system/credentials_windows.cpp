// The centre's password on Windows (credentials.hpp): DPAPI's protection for the current
// user (CryptProtectData), one file per target under %APPDATA%\Kelmiro\centre\ holding
// only DPAPI's output. The file is named by the SHA-256 of the target, and the target is
// DPAPI's extra entropy too, so a file copied under another target's name decrypts to
// nothing. Wide-character calls only: profile paths may hold Hangul.
#include "system/credentials.hpp"

#include <windows.h>
#include <bcrypt.h>
#include <dpapi.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "system/install_layout.hpp"

namespace kelmiro::credentials {
namespace {

namespace fs = std::filesystem;

// The four fields, each followed by a NUL: no field can run into the next.
std::string target_text(const Target& target) {
    std::string text;
    for (const std::string* field : {&target.host, &target.port, &target.dbname, &target.user}) {
        text += *field;
        text += '\0';
    }
    return text;
}

std::optional<std::string> sha256_hex(const std::string& text) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        return std::nullopt;
    unsigned char digest[32];
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool done = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    done = done && BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(text.data())),
                                                 static_cast<ULONG>(text.size()), 0));
    done = done && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!done) return std::nullopt;
    std::string hex;
    for (const unsigned char byte : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

fs::path centre_folder() {
    const fs::path base = roaming_app_data_dir();
    if (base.empty()) return {};
    return base / L"Kelmiro" / L"centre";
}

fs::path password_file(const Target& target) {
    const fs::path folder = centre_folder();
    const auto name = sha256_hex(target_text(target));
    if (folder.empty() || !name) return {};
    return folder / (*name + ".dpapi");
}

// The file's bytes, read with delete sharing, so that a password kept anew meanwhile by
// another process may still replace it. The durable file's reader does the same, but the
// system's calls sit beside the files' layer, not above it.
std::optional<std::string> read_shared(const fs::path& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    bool ok = true;
    while ((ok = ReadFile(file, chunk, sizeof chunk, &got, nullptr) != 0) && got > 0) bytes.append(chunk, got);
    CloseHandle(file);
    if (!ok) return std::nullopt;
    return bytes;
}

DATA_BLOB blob_of(const std::string& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

}  // namespace

std::optional<std::string> saved_password(const Target& target) {
    const fs::path file = password_file(target);
    if (file.empty()) return std::nullopt;
    const std::optional<std::string> read = read_shared(file);
    if (!read) return std::nullopt;
    const std::string& sealed = *read;
    const std::string entropy = target_text(target);
    DATA_BLOB input = blob_of(sealed);
    DATA_BLOB extra = blob_of(entropy);
    DATA_BLOB output{};
    if (!CryptUnprotectData(&input, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output))
        return std::nullopt;
    std::string password(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return password;
}

bool save_password(const Target& target, std::string_view password, std::string* error) {
    auto fail = [error](std::string why) {
        if (error != nullptr) *error = std::move(why);
        return false;
    };
    const fs::path file = password_file(target);
    if (file.empty()) return fail("비밀번호를 둘 사용자 데이터 폴더(%APPDATA%)를 찾지 못했습니다");
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    if (made) return fail("비밀번호를 둘 폴더를 만들지 못했습니다 (오류 " + std::to_string(made.value()) + ")");

    std::string plain(password);
    const std::string entropy = target_text(target);
    DATA_BLOB input = blob_of(plain);
    DATA_BLOB extra = blob_of(entropy);
    DATA_BLOB output{};
    const BOOL sealed = CryptProtectData(&input, nullptr, &extra, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &output);
    SecureZeroMemory(plain.data(), plain.size());
    if (!sealed) return fail("비밀번호를 보호하지 못했습니다 (DPAPI, 오류 " + std::to_string(GetLastError()) + ")");
    const std::string bytes(reinterpret_cast<const char*>(output.pbData), output.cbData);
    LocalFree(output.pbData);

    // Written aside and moved over the old file: a crash leaves one whole file or the other.
    fs::path temporary = file;
    temporary += L".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            DeleteFileW(temporary.c_str());
            return fail("비밀번호 파일을 쓰지 못했습니다");
        }
    }
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD cause = GetLastError();
        DeleteFileW(temporary.c_str());
        return fail("비밀번호 파일을 바꾸지 못했습니다 (오류 " + std::to_string(cause) + ")");
    }
    return true;
}

std::string keeping_place() {
    const std::u8string text = centre_folder().u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace kelmiro::credentials
