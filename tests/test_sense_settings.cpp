// The sense settings' file in a real temporary folder: what is written, what is read
// back, and what a damaged or missing file gives; the JSON the page builds its rows from,
// read back by Python's json, and the page's changes in JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "captured_stream.hpp"
#include "files.hpp"
#include "python_json.hpp"
#include "household/sense_settings.hpp"
#include "temp_dir.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

// Later tests build on these values: a missing file or a key left out of it gives them. The braces
// elsewhere fill the fields in this order, so {false, 3, true, 1} means sound off, volume 3,
// reading on, speed 1.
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
    // Compares raw bytes, so the order of the keys, the on/off spelling and the CR LF after the
    // last line are all fixed here.
    EXPECT_EQ(read_bytes(dir.path() / "settings.txt"),
              "sound=off\r\nvolume=3\r\nreading=on\r\nreading_speed=1\r\n");
    // The text goes to this second name first and is then renamed over the real one, so after a
    // good save nothing may be left under it.
    EXPECT_FALSE(fs::exists(dir.path() / "settings.txt.new"));
}

TEST(SenseSettings, EverySettingSurvivesASaveAndALoad) {
    TempDir dir;
    // Runs through all 2 * 3 * 2 * 3 = 36 combinations. They share one folder, so from the second
    // on each save also has to replace an existing file.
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
    // Descriptor 2 is standard error. A player without a file is an ordinary case, so loading must
    // not complain.
    CapturedStream err(2);
    EXPECT_EQ(load_sense_settings(dir.path() / "players" / "7"), SenseSettings{});
    EXPECT_EQ(err.text(), "");
}

TEST(SenseSettings, SaveMakesAMissingPlayerFolder) {
    TempDir dir;
    // Neither `players` nor `3` exists yet, so the save has to make both levels.
    const fs::path folder = dir.path() / "players" / "3";
    ASSERT_TRUE(save_sense_settings(folder, SenseSettings{true, 1, false, 2}));
    EXPECT_EQ(load_sense_settings(folder), (SenseSettings{true, 1, false, 2}));
}

TEST(SenseSettings, FileReadWithLfLinesSpacesAndUnknownKeys) {
    struct Case {
        const char* text;
        SenseSettings expected;
    };
    // A key that is absent keeps its default: the second text sets reading and speed, so sound
    // stays on and volume 2. Blanks around key and value are dropped, empty lines and unknown keys
    // are passed over, and a last line without a line end still counts.
    const Case cases[] = {
        {"sound=off\nvolume=1\n", {false, 1, false, 2}},
        {" reading = on \r\n\r\nreading_speed=3", {true, 2, true, 3}},
        {"colour=blue\r\nvolume=3\r\n", {true, 3, false, 2}},
        {"", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        write_bytes(dir.path() / "settings.txt", c.text);
        CapturedStream err(2);
        EXPECT_EQ(load_sense_settings(dir.path()), c.expected) << c.text;
        EXPECT_EQ(err.text(), "") << c.text;
    }
}

TEST(SenseSettings, DamagedFileGivesDefaultsAndOneLine) {
    // One bad line discards the whole file: `sound=off` before the garbage line is not kept, and
    // the result has the sound on again. The value 22 starts with a valid digit, so a reader that
    // stopped after one character would wrongly accept it.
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
        CapturedStream stderr_of_load(2);
        EXPECT_EQ(load_sense_settings(dir.path()), SenseSettings{}) << text;
        const std::string err = stderr_of_load.text();
        EXPECT_NE(err.find("settings.txt"), std::string::npos) << text;
        // The first line break must be the last character, so there is exactly one line. On an
        // empty text both sides would be npos and agree, which is why the name is looked for
        // first.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

TEST(SenseSettings, ThePagesDescriptionHoldsTheRowsAndTheValuesNow) {
    const std::string json = to_json_text(sense_settings_json(SenseSettings{false, 3, true, 1}));
    // On and off become 1 and 0 here, the same numbers that the choices below carry in `value`, so
    // the page can match a setting's present value to its choice.
    EXPECT_EQ(python_json(json, "v['values']"), R"({"sound": 0, "volume": 3, "reading": 1, "reading_speed": 1})");
    // A row begins where `startsRow` is true, so volume follows sound and speed follows reading.
    // Volume alone names a setting that it turns on.
    EXPECT_EQ(python_json(json, "[[s['key'], s['name'], s['startsRow'], s['label'], s['turnsOn']] for s in v['settings']]"),
              R"([["sound", "sound", true, "소리", ""], ["volume", "volume", false, "소리 크기", "sound"], )"
              R"(["reading", "reading", true, "읽어 주기", ""], ["reading_speed", "speed", false, "읽는 빠르기", ""]])");
    EXPECT_EQ(python_json(json, "[[[c['text'], c['value'], c['label']] for c in s['choices']] for s in v['settings']]"),
              R"([[["on", 1, "켜기"], ["off", 0, "끄기"]], [["1", 1, "작게"], ["2", 2, "보통"], ["3", 3, "크게"]], )"
              R"([["on", 1, "켜기"], ["off", 0, "끄기"]], [["1", 1, "느리게"], ["2", 2, "보통"], ["3", 3, "빠르게"]]])");
}

TEST(SenseSettings, ThePagesChangeIsReadFromItsJson) {
    // Each case starts from these values, and a key missing from the JSON keeps its value from
    // here: with volume 1 alone, the sound stays on, reading off and speed 2.
    const SenseSettings before{true, 2, false, 2};
    struct Case {
        std::string text;
        std::optional<SenseSettings> expected;  // none: refused, nothing taken
    };
    // As the page's JSON.stringify writes them, and as Python's json writes them (spaces).
    const Case cases[] = {
        {R"({"sound":0,"volume":3,"reading":1,"reading_speed":1})", SenseSettings{false, 3, true, 1}},
        {python_json(R"({"sound": 1, "volume": 1, "reading": 0, "reading_speed": 3})", "v"),
         SenseSettings{true, 1, false, 3}},
        {R"( { "volume" : 1 } )", SenseSettings{true, 1, false, 2}},
        {R"({"colour":7,"reading":1})", SenseSettings{true, 2, true, 2}},
        {"{}", before},
        {R"({"volume":4})", std::nullopt},
        {R"({"volume":0})", std::nullopt},
        {R"({"sound":2})", std::nullopt},
        {R"({"volume":-1})", std::nullopt},
        {R"({"volume":1.5})", std::nullopt},
        {R"({"volume":"2"})", std::nullopt},
        {R"({"reading_speed":12345678901})", std::nullopt},
        {R"({"volume":2)", std::nullopt},
        {R"({"volume":2} {})", std::nullopt},
        {R"({"volume":2,})", std::nullopt},
        {"[2]", std::nullopt},
        {"null", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SenseSettings into = before;
        // The return value says whether the text was taken. A refused text must leave `into` as it
        // was, and `value_or(before)` checks that.
        EXPECT_EQ(read_sense_values_json(c.text, into), c.expected.has_value()) << c.text;
        EXPECT_EQ(into, c.expected.value_or(before)) << c.text;
    }
    // What the page reads comes back whole.
    for (const SenseSettings& s : {SenseSettings{}, SenseSettings{false, 1, true, 3}}) {
        // `into` starts from the defaults. The second example differs from them in all four
        // fields, so a value lost on the way would show.
        SenseSettings into;
        EXPECT_TRUE(read_sense_values_json(python_json(to_json_text(sense_settings_json(s)), "v['values']"), into));
        EXPECT_EQ(into, s);
    }
}

TEST(SenseSettings, AChoiceSetsItsSettingAndWhatItTurnsOn) {
    // Finds the choice by its key and text in the real table. An unknown pair throws, so a
    // misspelt case fails the test instead of passing unnoticed.
    const auto choose = [](SenseSettings from, std::string_view key, std::string_view text) {
        for (const SenseSetting& setting : SENSE_SETTINGS)
            for (const SenseChoice& choice : setting.choices)
                if (setting.key == key && choice.text == text) return after_choice(from, setting, choice);
        throw std::invalid_argument(std::string(key) + "=" + std::string(text));
    };
    // Sound and reading are both off, so a choice that turns one of them on can be seen.
    const SenseSettings quiet{false, 1, false, 1};
    // Choosing a volume means wanting to hear it; choosing a speed leaves reading as it is.
    EXPECT_EQ(choose(quiet, "volume", "3"), (SenseSettings{true, 3, false, 1}));
    EXPECT_EQ(choose(quiet, "reading_speed", "3"), (SenseSettings{false, 1, false, 3}));
    EXPECT_EQ(choose(quiet, "reading", "on"), (SenseSettings{false, 1, true, 1}));
    // Turning the sound off leaves the volume at 2, ready for when it is turned on again.
    EXPECT_EQ(choose(SenseSettings{}, "sound", "off"), (SenseSettings{false, 2, false, 2}));
}

TEST(SenseSettings, UnwritableFolderSaysSoAndKeepsTheOldFile) {
    TempDir dir;
    // A plain file where the folder should be: nothing can be made inside it.
    write_bytes(dir.path() / "blocked", "x");
    CapturedStream blocked_folder(2);
    EXPECT_FALSE(save_sense_settings(dir.path() / "blocked", SenseSettings{}));
    EXPECT_NE(blocked_folder.text().find("settings.txt"), std::string::npos);

    // A settings name taken by a folder: the rename fails and the old folder stays.
    fs::create_directory(dir.path() / "p");
    fs::create_directory(dir.path() / "p" / "settings.txt");
    // Gives the folder some content, so the check below can tell that it was left alone and not
    // replaced by an empty one.
    fs::create_directory(dir.path() / "p" / "settings.txt" / "inside");
    CapturedStream folder_in_the_way(2);
    EXPECT_FALSE(save_sense_settings(dir.path() / "p", SenseSettings{}));
    EXPECT_FALSE(folder_in_the_way.text().empty());
    EXPECT_TRUE(fs::is_directory(dir.path() / "p" / "settings.txt" / "inside"));
    // After a failed rename the half-way file has to be removed again.
    EXPECT_FALSE(fs::exists(dir.path() / "p" / "settings.txt.new"));
}

TEST(SenseSettingsKeeper, FollowsThePlayerOfTheMomentAndKeepsChangesInTheirFolder) {
    TempDir dir;
    const fs::path guest = dir.path();
    const fs::path ana = dir.path() / "players" / "1";
    const fs::path bo = dir.path() / "players" / "2";
    ASSERT_TRUE(save_sense_settings(bo, SenseSettings{false, 1, true, 3}));
    fs::path who = guest;
    // The keeper asks this function for the folder, and the lambda holds `who` by reference.
    // Assigning to `who` is therefore all it takes to change the player.
    SenseSettingsKeeper keeper([&] { return who; });

    struct Step {
        fs::path player;
        std::optional<SenseSettings> change;  // made on this step, before reading
        SenseSettings expected;
    };
    // The first visit to `ana` must give defaults and not the guest's volume 3, and `bo` gets what
    // was on disk beforehand. The last two steps return to earlier players and must find their own
    // changes again.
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
    // Reads the files past the keeper, to show that the changes reached the disk and each went to
    // its own folder.
    EXPECT_EQ(load_sense_settings(guest), (SenseSettings{true, 3, false, 2}));
    EXPECT_EQ(load_sense_settings(ana), (SenseSettings{true, 1, true, 1}));

    // No folder at all: the defaults, changed for this run only, and no file anywhere.
    who = fs::path();
    EXPECT_EQ(keeper.current(), SenseSettings{});
    // False means that nothing was saved, yet the values are held and `current()` returns them.
    EXPECT_FALSE(keeper.change(SenseSettings{false, 1, false, 1}));
    EXPECT_EQ(keeper.current(), (SenseSettings{false, 1, false, 1}));
    // An empty folder joined with the file name would be a relative path, so a stray file would
    // turn up in the working directory.
    EXPECT_FALSE(fs::exists("settings.txt"));
    EXPECT_EQ(load_sense_settings(bo), (SenseSettings{false, 1, true, 3}));
}

TEST(SenseSettingsKeeper, ReadsTheFileAgainAfterReloadWhateverChangedIt) {
    TempDir dir;
    fs::path who = dir.path();
    SenseSettingsKeeper keeper([&] { return who; });
    ASSERT_TRUE(keeper.change(SenseSettings{true, 3, false, 2}));
    // Another copy of the game writes the same file.
    ASSERT_TRUE(save_sense_settings(dir.path(), SenseSettings{true, 3, true, 1}));
    // The keeper still answers with the values it holds; the other copy's write shows after
    // `reload()`.
    EXPECT_EQ(keeper.current(), (SenseSettings{true, 3, false, 2}));
    keeper.reload();
    EXPECT_EQ(keeper.current(), (SenseSettings{true, 3, true, 1}));

    // Without a folder the run's own change is all there is, and a reload keeps it.
    who = fs::path();
    EXPECT_FALSE(keeper.change(SenseSettings{false, 1, false, 1}));
    // There is no file to read again here, so a reload that simply dropped the held values would
    // lose the player's change.
    keeper.reload();
    EXPECT_EQ(keeper.current(), (SenseSettings{false, 1, false, 1}));
}

}  // namespace
}  // namespace kelmiro
