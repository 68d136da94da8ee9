// Python for the tests that read back what the program wrote with Python's own parsers
// (csv, json): one interpreter, the one CMake found (KELMIRO_PYTHON3), and one way to
// run it. Also the CSV reader built on it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kelmiro {

// Runs the script with the given arguments and returns what it wrote on standard output;
// throws std::runtime_error when it cannot start or exits with anything but 0.
std::string run_python(const std::string& script, const std::vector<std::string>& arguments = {});

using CsvRows = std::vector<std::vector<std::string>>;

// Every row of the file, header included, as Python's csv reader sees it in strict mode;
// throws when Python cannot read the file, a missing one included.
CsvRows read_csv_rows(const std::filesystem::path& file);

// The data rows of a session file (the header dropped), so that rows[i][1] is the status
// of session i; none when there is no file yet.
CsvRows read_session_rows(const std::filesystem::path& file);

}  // namespace kelmiro
