/*
 * Gives tests a folder that lives as long as its TempDir, and reads CSV files back through a
 * python3 child process. The child frames fields and records with two control characters, and
 * read_csv_rows splits its output on them again.
 */
#include "session_files.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace kelmiro {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelmiro-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern must be writable and the path is taken
    // only afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code form reports failure without throwing a filesystem error out of the
    // destructor.
    std::filesystem::remove_all(path_, ignored);
}

CsvRows read_csv_rows(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return {};
    // Unit and record separators cannot occur in a session row, so they frame the fields safely.
    const std::string script =
        "import csv,sys\n"
        "out=sys.stdout.buffer\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    for row in csv.reader(f, strict=True):\n"
        "        out.write('\\x1f'.join(row).encode('utf-8') + b'\\x1e')\n";
    const std::string command = "python3 -c \"$KELMIRO_CSV_SCRIPT\" '" + file.string() + "'";
    // The script travels in the environment, so its own quotes never meet the shell's parser; it
    // must be set before popen, as the child inherits the environment at its start.
    setenv("KELMIRO_CSV_SCRIPT", script.c_str(), 1);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start python3");
    std::string output;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("python3's csv reader rejected " + file.string());

    CsvRows rows;
    std::size_t start = 0;
    // Each record ends with its separator, the last one included, so nothing is left over after
    // the loop.
    for (std::size_t end; (end = output.find('\x1e', start)) != std::string::npos; start = end + 1) {
        const std::string record = output.substr(start, end - start);
        std::vector<std::string> fields;
        std::size_t field_start = 0;
        for (std::size_t sep; (sep = record.find('\x1f', field_start)) != std::string::npos; field_start = sep + 1) {
            fields.push_back(record.substr(field_start, sep - field_start));
        }
        // The last field has no separator behind it: of two fields, the loop takes the first and
        // this line the second.
        fields.push_back(record.substr(field_start));
        rows.push_back(std::move(fields));
    }
    return rows;
}

CsvRows read_session_rows(const std::filesystem::path& file) {
    CsvRows rows = read_csv_rows(file);
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

}  // namespace kelmiro
