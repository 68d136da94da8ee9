/*
 * Makes the kernel produce the faults that tests need: permission bits that bind root, and a small
 * file system that runs out of room. Both guard classes record whether their constructor's step
 * worked and undo it only then, so without the rights a test simply runs on unchanged. The time
 * helpers work as a pair, since local_time takes off the nine hours that use_test_time_zone sets.
 */
#include "session_logger_support.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kelmiro::testing_support {

namespace {

// Only the effective set changes. The permitted set keeps both bits, which is what lets a later
// call with true raise them again.
bool set_dac_override(bool on) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    const unsigned bits = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (on)
        data[0].effective |= bits & data[0].permitted;
    else
        data[0].effective &= ~bits;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsHonoured::PermissionsHonoured() {
    if (::geteuid() == 0) dropped_ = set_dac_override(false);
}

PermissionsHonoured::~PermissionsHonoured() {
    if (dropped_) set_dac_override(true);
}

SmallTmpfs::SmallTmpfs(const fs::path& at, std::size_t bytes) : at_(at) {
    // A private mount namespace keeps the mount out of sight of everything else and
    // takes it away when the test process ends, whatever happens.
    static const bool own_namespace =
        ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!own_namespace) return;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallTmpfs::~SmallTmpfs() {
    // MNT_DETACH unmounts at once even if a file below the folder is still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
}

void fill_file_system(const fs::path& folder) {
    const fs::path filler = folder / "filler";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    char block[512];
    // Sizes halve from 512 to 1; each is written until a write falls short.
    std::memset(block, 'x', sizeof block);
    // Down to single bytes, so that no whole block is left anywhere.
    for (std::size_t size = sizeof block; size > 0; size /= 2)
        while (::write(fd, block, size) == static_cast<ssize_t>(size)) {
        }
    ::close(fd);
}

void use_test_time_zone() {
    ::setenv("TZ", "KST-9", 1);
    ::tzset();
}

std::chrono::system_clock::time_point local_time(int year, unsigned month, unsigned day, int hour, int minute,
                                                 int second, int millisecond) {
    using namespace std::chrono;
    // The subtraction may go below zero: 05:00 becomes -4 hours, which is 20:00 UTC the day
    // before.
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    return date + hours{hour - 9} + minutes{minute} + seconds{second} + milliseconds{millisecond};
}

}  // namespace kelmiro::testing_support
