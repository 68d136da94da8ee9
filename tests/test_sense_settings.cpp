// The sense settings' file in a real temporary folder: what is written, what is read
// back, and what a damaged or missing file gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "files.hpp"
#include "sense_settings.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

TEST(SenseSettings, DefaultsAreSoundOnReadingOffMiddleSteps) {
    const SenseSettings s;
    EXPECT_TRUE(s.sound_on);
    EXPECT_EQ(s.volume, 2);
    EXPECT_FALSE(s.reading_on);
    EXPECT_EQ(s.reading_speed, 2);
}

TEST(SenseSettings, SavedFileIsKeyValueLinesWithCrLf) {
    TempDir dir;
    ASSERT_TRUE(save_sense_settings(dir.path(), SenseSettings{false, 3, true, 1}));
    EXPECT_EQ(read_bytes(dir.path() / "settings.txt"),
              "sound=off\r\nvolume=3\r\nreading=on\r\nreading_speed=1\r\n");
    EXPECT_FALSE(fs::exists(dir.path() / "settings.txt.new"));
}

TEST(SenseSettings, EverySettingSurvivesASaveAndALoad) {
    TempDir dir;
    for (bool sound : {true, false})
        for (int volume = 1; volume <= 3; ++volume)
            for (bool reading : {true, false})
                for (int speed = 1; speed <= 3; ++speed) {
                    const SenseSettings s{sound, volume, reading, speed};
                    ASSERT_TRUE(save_sense_settings(dir.path(), s));
                    EXPECT_EQ(load_sense_settings(dir.path()), s) << sense_settings_text(s);
                }
}

TEST(SenseSettings, MissingFileGivesDefaultsSilently) {
    TempDir dir;
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_sense_settings(dir.path() / "players" / "7"), SenseSettings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SenseSettings, SaveMakesAMissingPlayerFolder) {
    TempDir dir;
    const fs::path folder = dir.path() / "players" / "3";
    ASSERT_TRUE(save_sense_settings(folder, SenseSettings{true, 1, false, 2}));
    EXPECT_EQ(load_sense_settings(folder), (SenseSettings{true, 1, false, 2}));
}

TEST(SenseSettings, FileReadWithLfLinesSpacesAndUnknownKeys) {
    struct Case {
        const char* text;
        SenseSettings expected;
    };
    const Case cases[] = {
        {"sound=off\nvolume=1\n", {false, 1, false, 2}},
        {" reading = on \r\n\r\nreading_speed=3", {true, 2, true, 3}},
        {"colour=blue\r\nvolume=3\r\n", {true, 3, false, 2}},
        {"", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_bytes(dir.path() / "settings.txt", c.text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_sense_settings(dir.path()), c.expected) << c.text;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.text;
    }
}

TEST(SenseSettings, DamagedFileGivesDefaultsAndOneLine) {
    const char* const damaged[] = {
        "sound=maybe\r\n",
        "volume=4\r\n",
        "volume=0\r\n",
        "reading_speed=22\r\n",
        "volume=\r\n",
        "sound=off\r\ngarbage line\r\n",
        "sound=off\r\nvolume=-1\r\n",
    };
    TempDir dir;
    for (const char* text : damaged) {
        write_bytes(dir.path() / "settings.txt", text);
        testing::internal::CaptureStderr();
        EXPECT_EQ(load_sense_settings(dir.path()), SenseSettings{}) << text;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("settings.txt"), std::string::npos) << text;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST(SenseSettings, UnwritableFolderSaysSoAndKeepsTheOldFile) {
    TempDir dir;
    // A plain file where the folder should be: nothing can be made inside it.
    write_bytes(dir.path() / "blocked", "x");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_sense_settings(dir.path() / "blocked", SenseSettings{}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("settings.txt"), std::string::npos);

    // A settings name taken by a folder: the rename fails and the old folder stays.
    fs::create_directory(dir.path() / "p");
    fs::create_directory(dir.path() / "p" / "settings.txt");
    fs::create_directory(dir.path() / "p" / "settings.txt" / "inside");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_sense_settings(dir.path() / "p", SenseSettings{}));
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE(fs::is_directory(dir.path() / "p" / "settings.txt" / "inside"));
    EXPECT_FALSE(fs::exists(dir.path() / "p" / "settings.txt.new"));
}

TEST(SenseSettingsKeeper, FollowsThePlayerOfTheMomentAndKeepsChangesInTheirFolder) {
    TempDir dir;
    const fs::path guest = dir.path();
    const fs::path ana = dir.path() / "players" / "1";
    const fs::path bo = dir.path() / "players" / "2";
    ASSERT_TRUE(save_sense_settings(bo, SenseSettings{false, 1, true, 3}));
    fs::path who = guest;
    SenseSettingsKeeper keeper([&] { return who; });

    struct Step {
        fs::path player;
        std::optional<SenseSettings> change;  // made on this step, before reading
        SenseSettings expected;
    };
    const Step steps[] = {
        {guest, std::nullopt, SenseSettings{}},
        {guest, SenseSettings{true, 3, false, 2}, SenseSettings{true, 3, false, 2}},
        {ana, std::nullopt, SenseSettings{}},
        {ana, SenseSettings{true, 1, true, 1}, SenseSettings{true, 1, true, 1}},
        {bo, std::nullopt, SenseSettings{false, 1, true, 3}},
        {guest, std::nullopt, SenseSettings{true, 3, false, 2}},
        {ana, std::nullopt, SenseSettings{true, 1, true, 1}},
    };
    for (const Step& step : steps) {
        who = step.player;
        if (step.change) {
            EXPECT_TRUE(keeper.change(*step.change));
        }
        EXPECT_EQ(keeper.current(), step.expected) << step.player;
    }
    EXPECT_EQ(load_sense_settings(guest), (SenseSettings{true, 3, false, 2}));
    EXPECT_EQ(load_sense_settings(ana), (SenseSettings{true, 1, true, 1}));

    // No folder at all: the defaults, changed for this run only, and no file anywhere.
    who = fs::path();
    EXPECT_EQ(keeper.current(), SenseSettings{});
    EXPECT_FALSE(keeper.change(SenseSettings{false, 1, false, 1}));
    EXPECT_EQ(keeper.current(), (SenseSettings{false, 1, false, 1}));
    EXPECT_FALSE(fs::exists("settings.txt"));
    EXPECT_EQ(load_sense_settings(bo), (SenseSettings{false, 1, true, 3}));
}

}  // namespace
}  // namespace kelmiro
