// The one temporary folder of the tests and the bench: made fresh below the system's
// temporary directory, removed with everything in it when it goes out of scope.
#pragma once

#include <filesystem>

namespace kelmiro {

class TempDir {
public:
    TempDir();
    ~TempDir();
    // Neither copied nor moved (which deletes the copies too): one object owns the folder.
    TempDir(TempDir&&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kelmiro
