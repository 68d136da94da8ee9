// Temporary folders for session files, and reading those files back with Python's csv module.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelmiro {

// A fresh folder below the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

using CsvRows = std::vector<std::vector<std::string>>;

// Every row of the file, header included, as Python's csv reader sees it; none when the file is missing.
CsvRows read_csv_rows(const std::filesystem::path& file);

// Data rows only (the header dropped), so that rows[i][1] is the status of session i.
CsvRows read_session_rows(const std::filesystem::path& file);

}  // namespace kelmiro
