// What the Windows build does differently, run under Wine: the platform's name and font
// family, the installed copy's folders, fonts found as Windows records them, and the
// session file's calls, the logger and the players' list on a folder whose name holds
// Hangul and spaces.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "files.hpp"
#include "system/install_layout.hpp"
#include "media/sdl/installed_fonts.hpp"
#include "media/sdl/sdl_backend.hpp"
#include "platform_utils.hpp"
#include "household/player_store.hpp"
#include "files/durable_file.hpp"
#include "sessions/session_name.hpp"
#include "sessions/shared_session_logger.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;
namespace sf = durable_file;

// A fresh folder below the temporary folder whose name has Hangul and a space in it.
class HangulFolder : public ::testing::Test {
protected:
    // The name joins the running test's name and the process id, so tests and runs side by side
    // never share a folder. A leftover from an earlier process with the same id is cleared first.
    // Both calls throw on failure, which fails the test before its body runs.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / fs::path(u8"켈미로 시험") / (std::string(info->name()) + " " +
                                                                     std::to_string(GetCurrentProcessId()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Objects local to the test body are gone by now, so the files they held are closed; Windows
    // would refuse to delete an open one. The error-code overload keeps a failed clean-up from
    // failing the test.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path dir_;
};

TEST(WindowsPlatform, NamesWindowsAndItsFontFamilyAndLeavesTheAudioDriverAlone) {
    EXPECT_EQ(get_platform(), "Windows");
    EXPECT_TRUE(is_windows());
    EXPECT_FALSE(is_linux());
    EXPECT_FALSE(is_macos());
    EXPECT_EQ(get_font_name(), "malgungothic");

    // An empty value after the equals sign removes the variable on Windows, so getenv below gives
    // null unless the calls in between set it.
    _wputenv(L"SDL_AUDIODRIVER=");
    // The DPI declaration a second time is as harmless as the first.
    setup_display_environment();
    setup_display_environment();
    EXPECT_EQ(std::getenv("SDL_AUDIODRIVER"), nullptr) << "the Linux-only default reached Windows";
}

TEST_F(HangulFolder, AssetsBesideTheProgramMakeAnInstalledCopy) {
    const fs::path program = dir_ / "kelmiro.exe";
    std::ofstream(program) << "program";
    EXPECT_EQ(installed_resource_dir(program), std::nullopt) << "a build tree: nothing beside the program";
    std::ofstream(dir_ / "assets") << "a file, not a folder";
    EXPECT_EQ(installed_resource_dir(program), std::nullopt);
    fs::remove(dir_ / "assets");
    fs::create_directories(dir_ / "assets" / "fonts");
    EXPECT_EQ(installed_resource_dir(program), dir_);
    // The longer path begins with the shorter, so the Hangul part has to sit at the same byte
    // offset in both UTF-8 texts.
    EXPECT_EQ(utf8_path(dir_ / "assets").find("켈미로 시험"), utf8_path(dir_).find("켈미로 시험"));

    // The program of this test runs from the build tree.
    ASSERT_TRUE(running_executable());
    EXPECT_EQ(running_executable()->filename(), "test_windows_platform.exe");
    EXPECT_EQ(installed_resource_dir(), std::nullopt);
}

TEST(WindowsPlatform, SessionFilesGoToTheRoamingApplicationData) {
    const wchar_t* appdata = _wgetenv(L"APPDATA");
    // Fatal, because building an fs::path from a null pointer below is undefined.
    ASSERT_NE(appdata, nullptr);
    EXPECT_EQ(user_data_dir(), fs::path(appdata) / "kelmiro");
    EXPECT_TRUE(user_data_dir().is_absolute());
}

// Fonts of one user are recorded under the user's own Fonts key with their full path.
class RegisteredFont : public HangulFolder {
protected:
    // This override replaces the base one, so the folder has to be made by calling it.
    // RegCreateKeyExW opens the key if it is there already and creates it otherwise.
    void SetUp() override {
        HangulFolder::SetUp();
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    // The values go while the key is still open, then the handle, then the files they pointed at.
    // The key itself stays, since it belongs to the user and may hold other fonts.
    void TearDown() override {
        for (const auto& name : names_) RegDeleteValueW(key_, name.c_str());
        RegCloseKey(key_);
        HangulFolder::TearDown();
    }
    // REG_SZ data is counted in bytes with its closing null: a path of 20 characters is passed as
    // (20 + 1) * 2 = 42 bytes. The name is remembered only after a successful write, so TearDown
    // deletes just what was recorded here.
    void record(const std::wstring& name, const fs::path& file) {
        const std::wstring value = file.wstring();
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        names_.push_back(name);
    }
    HKEY key_ = nullptr;
    std::vector<std::wstring> names_;
};

TEST_F(RegisteredFont, FamilyFoundByItsKeyRegularFaceFirstAndOpenedFromAHangulPath) {
    const fs::path regular = dir_ / fs::path(u8"맑은 고딕.ttf");
    const fs::path bold = dir_ / "bold.ttf";
    // No file of this name is ever made, so the lookup has to list its face from the registry
    // record alone.
    const fs::path collection = dir_ / "faces.ttc";
    fs::copy_file(KELMIRO_TEST_FONT, regular);
    fs::copy_file(KELMIRO_TEST_FONT, bold);
    // Bold is recorded before the regular face, so the regular one coming first below is not just
    // the order of recording.
    record(L"Kelmiro Test Bold (TrueType)", bold);
    record(L"Kelmiro Test (TrueType)", regular);
    // In a collection each face is named in file order; one of another family shares it.
    record(L"Kelmiro Testing & Kelmiro Test Light (TrueType)", collection);
    // It shares the bold file, so a lookup that went by file instead of by family name would count
    // it.
    record(L"Other Family (TrueType)", bold);

    const auto faces = media::find_installed_faces("kelmirotest");
    // Bold, regular and the collection's Light face count; "Kelmiro Testing" and "Other Family" do
    // not. The key is the family name in lower case without its space. Fatal, because the indexing
    // below needs three elements.
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_TRUE(faces[0].regular);
    EXPECT_EQ(faces[0].file, utf8_path(regular));
    EXPECT_FALSE(faces[1].regular);
    EXPECT_FALSE(faces[2].regular);
    bool light_found = false;
    for (const auto& face : faces)
        if (face.file == utf8_path(collection)) {
            // The recorded name splits at the ampersand, counted from zero: "Kelmiro Testing" is
            // 0, "Kelmiro Test Light" is 1.
            EXPECT_EQ(face.index, 1) << "the second face of the collection";
            light_found = true;
        }
    EXPECT_TRUE(light_found);
    EXPECT_TRUE(media::find_installed_faces("kelmirotestin").empty()) << "a prefix of a family is no family";

    media::SdlBackend backend;
    auto font = backend.open_installed_font("kelmirotest", 30);
    ASSERT_NE(font, nullptr) << "the regular face did not open from its Hangul path";
    EXPECT_GT(font->size("거스름돈").width, 0);
    EXPECT_EQ(backend.open_installed_font("nosuchfamilyhere", 30), nullptr);
    backend.shutdown();
}

TEST_F(HangulFolder, SessionFileCreatedOnceThenAppendedToAtItsEnd) {
    const fs::path path = dir_ / fs::path(u8"세션 기록.csv");
    sf::Origin origin{};
    sf::OpenError error;
    std::string message;
    {
        auto file = sf::AppendFile::open(path, origin, error);
        ASSERT_TRUE(file) << error.message;
        EXPECT_EQ(origin, sf::Origin::created);
        EXPECT_TRUE(file->readable());
        EXPECT_TRUE(file->regular());
        ASSERT_TRUE(file->lock(message)) << message;
        // Six letters and the two bytes of the line end make 8. The file closes with the block,
        // which also lets go of the lock before the next open.
        EXPECT_EQ(file->append("header\r\n", message), 8);
        EXPECT_TRUE(file->flush_to_disk(message)) << message;
    }
    auto first = sf::AppendFile::open(path, origin, error);
    ASSERT_TRUE(first) << error.message;
    EXPECT_EQ(origin, sf::Origin::existing);
    // Another writer's bytes land first; ours still go after them, not over them.
    auto second = sf::AppendFile::open(path, origin, error);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->append("row one\r\n", message), 9);
    // This handle was opened when the file had 8 bytes. Writing at that remembered position would
    // overwrite "row one", so the end has to be found at each append.
    EXPECT_EQ(first->append("torn", message), 4);
    EXPECT_EQ(read_bytes(path), "header\r\nrow one\r\ntorn");
    // 8 bytes of header, 9 of the row and 4 of the torn piece.
    EXPECT_EQ(first->size(message), 21u);
    // The last 6 of 21 bytes start at offset 15: the row's line end and "torn". Asking for more
    // than the file holds, as below, gives the whole file.
    EXPECT_EQ(first->read_tail(21, 6), "\r\ntorn");
    EXPECT_EQ(first->read_tail(21, 100), "header\r\nrow one\r\ntorn");
    // 17 is 8 + 9, the end of the last whole row, so only "torn" is cut and the next row starts on
    // its own line.
    ASSERT_TRUE(first->truncate(17, message)) << message;
    EXPECT_EQ(first->append("row two\r\n", message), 9);
    EXPECT_EQ(read_bytes(path), "header\r\nrow one\r\nrow two\r\n");
}

TEST_F(HangulFolder, SessionFileOpenFailuresSayWhy) {
    sf::Origin origin{};
    sf::OpenError error;
    EXPECT_FALSE(sf::AppendFile::open(dir_ / "missing folder" / "x.csv", origin, error));
    EXPECT_TRUE(error.folder_missing);
    EXPECT_FALSE(error.message.empty());

    // Cleared so that the flag and message of the first failure cannot be taken for those of the
    // second.
    error = {};
    fs::create_directories(dir_ / "a folder");
    EXPECT_FALSE(sf::AppendFile::open(dir_ / "a folder", origin, error)) << "a folder is no session file";
    EXPECT_FALSE(error.folder_missing);
    EXPECT_FALSE(error.message.empty());
}

TEST_F(HangulFolder, SecondLockWaitsUntilTheFirstFileIsClosed) {
    const fs::path path = dir_ / "locked.csv";
    sf::Origin origin{};
    sf::OpenError error;
    std::string message;
    auto holder = sf::AppendFile::open(path, origin, error);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(holder->lock(message)) << message;

    std::atomic<bool> locked{false};
    // The thread has its own origin, error and message; it shares only the path, which nobody
    // changes, and the atomic flag. Until join, the main thread uses EXPECT and not ASSERT: an
    // early return would destroy a joinable thread and end the program.
    std::thread waiter([&] {
        std::string why;
        sf::Origin o{};
        sf::OpenError e;
        auto other = sf::AppendFile::open(path, o, e);
        if (other && other->lock(why)) {
            locked = true;
            other->append("second\r\n", why);
        }
    });
    // Gives the waiter time to reach the lock. A slow start can only let the check below pass, not
    // fail it wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(locked) << "two holders of the lock at once";
    holder->append("first\r\n", message);
    // Closing the file releases the lock. It has to come before join, or the waiter would wait for
    // a lock that is never let go.
    holder.reset();
    waiter.join();
    EXPECT_TRUE(locked);
    EXPECT_EQ(read_bytes(path), "first\r\nsecond\r\n");
}

TEST_F(HangulFolder, PlayersListIsReplacedWholeAndAListHeldOpenWithoutSharingChangesNothing) {
    players::PlayerStore store(dir_);
    store.load();
    ASSERT_TRUE(store.add("김영희").ok);
    ASSERT_TRUE(store.add("Lee").ok);
    ASSERT_TRUE(store.rename(2, "Lee Min").ok);
    const fs::path list = players::list_file(dir_);
    EXPECT_EQ(read_bytes(list), "id,name\r\n1,김영희\r\n2,Lee Min\r\n");
    EXPECT_TRUE(fs::is_directory(players::player_dir(dir_, 2)));

    // A spreadsheet keeps the file open and lets nobody replace it: the change is refused
    // with its sentence and the list stays as it was.
    HANDLE held = CreateFileW(list.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The handle above shares reading only, so the list cannot be written, deleted or replaced
    // while it is open.
    const auto refused = store.remove(1);
    CloseHandle(held);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.problem.empty());
    EXPECT_EQ(read_bytes(list), "id,name\r\n1,김영희\r\n2,Lee Min\r\n");

    // The same removal works once the handle is closed, so the refused one did not drop the player
    // from the store's memory either.
    ASSERT_TRUE(store.remove(1).ok);
    EXPECT_EQ(read_bytes(list), "id,name\r\n2,Lee Min\r\n");
    players::PlayerStore again(dir_);
    // A second store reads the list from disk; the remaining player keeps id 2 and is not
    // renumbered.
    EXPECT_EQ(again.load().players, (std::vector<players::Player>{{2, "Lee Min"}}));
}

TEST_F(HangulFolder, SessionLoggerWritesTheBytesOfEveryPlatformAndKeepsARowItCannotWrite) {
    using namespace std::chrono;
    const SessionLogger::TimePoint start = sys_days{year{2025} / 3 / 1} + hours{14} + minutes{5} + seconds{9};
    SessionLogger::TimePoint now = start;
    const std::string key = session_name::GAME_KEY;
    // The clock captures now by reference, so assigning to it later moves the logger's time.
    SessionLogger logger(key, dir_ / fs::path(u8"기록 폴더"), [&] { return now; });
    const fs::path file = logger.file_path();
    const std::string header =
        "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
        "hints_used,restarts,score\r\n";
    // Only the shape of a time is checked, not its digits.
    const std::string time = "\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d";

    logger.start("ko");
    logger.set_metric("correct_actions", 87);
    logger.set_metric("wrong_actions", 13);
    logger.set_metric("score", 87);
    // 1598.9 seconds are written as 1598: the duration is cut, not rounded.
    now = start + seconds{1598} + milliseconds{900};
    logger.finish("completed");
    const std::string first = read_bytes(file);
    // rfind from position 0 asks whether the text begins with the header. Fatal, because substr
    // below throws if the text is shorter than that.
    ASSERT_EQ(first.rfind(header, 0), 0u) << first;
    EXPECT_TRUE(std::regex_match(first.substr(header.size()),
                                 std::regex(key + ",completed," + time + "," + time +
                                            ",1598,ko,0,87,13,0,0,87\r\n")))
        << first;

    // A torn piece of one of our rows at the end is cut before the next row goes on.
    std::ofstream(file, std::ios::binary | std::ios::app) << key + ",stopped,2025-03-01T14:0";
    // The metrics of the first session do not carry over, and the clock has not moved, so this row
    // has zeros throughout.
    logger.start("ko");
    // A comma and a quote in the status force CSV quoting: the field is wrapped in quotes and its
    // inner quote doubled.
    logger.finish("a,\"b");
    const std::string second = read_bytes(file);
    ASSERT_EQ(second.rfind(first, 0), 0u) << second;
    EXPECT_TRUE(std::regex_match(second.substr(first.size()),
                                 std::regex(key + ",\"a,\"\"b\"," + time + "," + time +
                                            ",0,ko,0,0,0,0,0,0\r\n")))
        << second;

    // A file held open without sharing (as a spreadsheet program holds it) takes no row:
    // the row is kept and written once the file is free again.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    logger.start("ko");
    logger.finish("stopped");
    // Closed before the file is read back, since a share mode of 0 refuses readers as well.
    CloseHandle(held);
    EXPECT_EQ(logger.pending_rows(), 1u);
    EXPECT_EQ(read_bytes(file), second);
    logger.flush_pending();
    EXPECT_EQ(logger.pending_rows(), 0u);
    const std::string third = read_bytes(file);
    // The kept row follows the earlier bytes, which stay unchanged, and is written exactly once.
    ASSERT_EQ(third.rfind(second, 0), 0u);
    EXPECT_TRUE(std::regex_match(third.substr(second.size()),
                                 std::regex(key + ",stopped," + time + "," + time + ",0,ko,0,0,0,0,0,0\r\n")))
        << third;
}

}  // namespace
}  // namespace kelmiro
