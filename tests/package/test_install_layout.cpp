// Installed copy or build tree, told from the program's own path and what lies beside
// it; and the user's data folder from XDG_DATA_HOME and the home folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "system/install_layout.hpp"
#include "temp_dir.hpp"
#include "needs.hpp"

namespace kelmiro {
namespace {

namespace fs = std::filesystem;

// Checks how a program's path decides whether it is an installed copy, and how the user's data
// folder follows from XDG_DATA_HOME and the home folder. The first fixture grows a usr tree in a
// temporary folder and asks about the same program after each change. Functions given their paths
// are tested with plain values. The forms without arguments look at the running process, so a
// second fixture saves and restores the environment, and a forked child tries a user without a
// password entry.
class Prefix : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root_ / "usr" / "bin");
        std::ofstream(root_ / "usr" / "bin" / "kelmiro") << "program";
    }
    fs::path program() const { return root_ / "usr" / "bin" / "kelmiro"; }
    TempDir temp_;
    // Initialised from temp_, which must therefore stay declared before it.
    const fs::path root_ = temp_.path();
};

TEST_F(Prefix, ShareFolderBesideTheProgramsFolderMakesAnInstalledCopy) {
    EXPECT_EQ(installed_resource_dir(program()), std::nullopt) << "nothing beside the program yet";

    fs::create_directories(root_ / "usr" / "share" / "other");
    EXPECT_EQ(installed_resource_dir(program()), std::nullopt) << "another package's folder";

    std::ofstream(root_ / "usr" / "share" / "kelmiro") << "a file, not a folder";
    EXPECT_EQ(installed_resource_dir(program()), std::nullopt);

    // The file has to go first, since create_directories cannot make a folder where a plain file
    // stands.
    fs::remove(root_ / "usr" / "share" / "kelmiro");
    fs::create_directories(root_ / "usr" / "share" / "kelmiro");
    EXPECT_EQ(installed_resource_dir(program()), root_ / "usr" / "share" / "kelmiro");
    // Path equality compares spelling, so the result must come back without the "..", not merely
    // lead to the same folder.
    EXPECT_EQ(installed_resource_dir(root_ / "usr" / "bin" / ".." / "bin" / "kelmiro"),
              root_ / "usr" / "share" / "kelmiro");
    // share/kelmiro belongs to the prefix above the program's folder, not to the folder itself.
    EXPECT_EQ(installed_resource_dir(root_ / "usr" / "share" / "kelmiro" / "kelmiro"), std::nullopt);
}

TEST(RunningProgram, IsThisTestInTheBuildTreeWhichIsNoInstalledCopy) {
    const auto self = running_executable();
    ASSERT_TRUE(self.has_value());
    EXPECT_TRUE(self->is_absolute());
    // equivalent() asks whether both paths reach the same file, so a symbolic link on the way to
    // the build folder does no harm.
    EXPECT_TRUE(fs::equivalent(*self, fs::path(KELMIRO_BINARY_DIR) / "bin" / "test_install_layout"));
    EXPECT_EQ(installed_resource_dir(), std::nullopt);
}

TEST(UserDataDir, XdgDataHomeWhenAbsoluteElseTheHomesLocalShare) {
    struct Case {
        std::optional<std::string> xdg_data_home;
        fs::path expected;
    };
    const fs::path home = "/home/player";
    const fs::path fallback = home / ".local" / "share" / "kelmiro";
    const Case cases[] = {
        {"/srv/data", "/srv/data/kelmiro"},
        {"/srv/data/", "/srv/data/kelmiro"},
        {std::nullopt, fallback},
        {"", fallback},
        // Relative values are invalid for the base-directory rules and are ignored.
        {"data", fallback},
        {"~/data", fallback},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(user_data_dir(c.xdg_data_home, home).lexically_normal(), c.expected.lexically_normal())
            << (c.xdg_data_home ? "\"" + *c.xdg_data_home + "\"" : "unset");
    }
}

TEST(UserDataDir, NoAbsoluteHomeGivesNoFolder) {
    for (const fs::path& home : {fs::path(), fs::path("player"), fs::path("./home")}) {
        EXPECT_EQ(user_data_dir(std::nullopt, home), fs::path()) << home;
        // The relative "data" falls back to the home, which is no use either; the absolute value
        // below gives its folder whatever the home is.
        EXPECT_EQ(user_data_dir("data", home), fs::path()) << home;
        EXPECT_EQ(user_data_dir("/srv/data", home), fs::path("/srv/data/kelmiro")) << home;
    }
}

// Sets variables for one test and puts back what it found.
class Environment : public ::testing::Test {
protected:
    void SetUp() override {
        // An unset variable stays nullopt, distinct from an empty one, so that TearDown can unset
        // it again. The value is copied because a later setenv may change what getenv points to.
        for (auto& [name, value] : saved_)
            if (const char* v = std::getenv(name)) value = v;
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }

private:
    std::pair<const char*, std::optional<std::string>> saved_[2] = {{"XDG_DATA_HOME", {}}, {"HOME", {}}};
};

TEST_F(Environment, ReadsTheVariablesAndTheHomeOfThePasswordDatabaseWithoutHome) {
    setenv("XDG_DATA_HOME", "/srv/data", 1);
    setenv("HOME", "/home/player", 1);
    EXPECT_EQ(user_data_dir(), fs::path("/srv/data/kelmiro"));

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(user_data_dir(), fs::path("/home/player/.local/share/kelmiro"));

    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // Copied out at once: the entry lies in storage that a later getpwuid call may overwrite.
    const fs::path from_database = fs::path(entry->pw_dir) / ".local" / "share" / "kelmiro";
    // The cast gives both elements the type const char*; with a bare nullptr the list's type could
    // not be deduced.
    for (const char* home : {static_cast<const char*>(nullptr), ""}) {
        if (home)
            setenv("HOME", home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(user_data_dir(), from_database) << (home ? "empty HOME" : "no HOME");
    }
    setenv("HOME", "relative/home", 1);
    EXPECT_EQ(user_data_dir(), from_database) << "a relative HOME";
}

// A user that the password database does not know, with neither variable set: no folder.
TEST_F(Environment, NoHomeAnywhereGivesNoFolder) {
    KELMIRO_NEED(getuid() == 0, "root, the only user that can become one without a password entry", "run the tests as root");
    uid_t unknown = 54321;
    while (getpwuid(unknown) != nullptr) ++unknown;
    unsetenv("XDG_DATA_HOME");
    unsetenv("HOME");
    // setuid called by root gives up root for good, so a child does it and the test program keeps
    // its rights. The child inherits the environment without the two variables, and leaves by
    // _exit so that it runs none of the test program's exit handlers.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(setuid(unknown) == 0 && user_data_dir().empty() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace kelmiro
