// A standard stream of this process (1 or 2) taken while a test runs, so that it can check
// what the program said there. POSIX only, like the suites that use it.
#pragma once

#include <optional>
#include <string>

#include "temp_dir.hpp"

namespace kelmiro {

class CapturedStream {
public:
    // A file can be read back at any time; a pipe is bound neither by the file-size limit
    // nor by a full disk, which the fault tests set up while they capture.
    enum class Into { file, pipe };

    explicit CapturedStream(int fd, Into into = Into::file);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // What arrived so far; the stream stays captured.
    std::string so_far();
    // What arrived; the stream goes back to where it was.
    std::string text();

private:
    void restore();
    void drain();

    int fd_;
    Into into_;
    int saved_ = -1;
    int read_end_ = -1;
    std::string piped_;
    std::optional<TempDir> dir_;  // the file's, when into a file
};

}  // namespace kelmiro
