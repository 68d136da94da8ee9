// Helpers of the session-log tests: the staging of real file-system faults, and local
// time in a fixed zone. Linux only (capabilities, mount namespaces).
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace kelmiro::testing_support {

namespace fs = std::filesystem;

// A root process ignores permission bits; while this lives, it does not.
class PermissionsHonoured {
public:
    PermissionsHonoured();
    ~PermissionsHonoured();
    PermissionsHonoured(const PermissionsHonoured&) = delete;
    PermissionsHonoured& operator=(const PermissionsHonoured&) = delete;

private:
    bool dropped_ = false;
};

// A tmpfs of the given size mounted on the folder `at` while this lives, in a mount
// namespace of this process's own. mounted() is false where the system does not allow it.
class SmallTmpfs {
public:
    SmallTmpfs(const fs::path& at, std::size_t bytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;
    bool mounted() const { return mounted_; }
    // What mounting needs, for the message of a test that could not mount.
    static constexpr const char* needs =
        "root, and / a mount point; in a chroot, bind its root onto itself first (mount --bind ROOT ROOT)";

private:
    fs::path at_;
    bool mounted_ = false;
};

// Fills the file system that holds `folder` with a file of its own until it is full.
void fill_file_system(const fs::path& folder);

// Local time for tests: a fixed zone nine hours east of UTC, with no summer time.
void use_test_time_zone();
std::chrono::system_clock::time_point local_time(int year, unsigned month, unsigned day, int hour, int minute,
                                                 int second, int millisecond = 0);

}  // namespace kelmiro::testing_support
