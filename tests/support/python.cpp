/*
 * Runs Python scripts as child processes and turns their output into values. run_python writes the
 * script to a temporary folder and collects standard output through a pipe; read_csv_rows has
 * Python parse the file and send the fields back with their lengths, and read_session_rows builds
 * on that.
 */
#include "python.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "temp_dir.hpp"

namespace kelmiro {

namespace {

// Single quotes for the shell, with any quote inside closed, escaped and reopened.
std::string quoted(const std::string& word) {
    // For example, it's becomes 'it'\''s', which the shell joins back into one word.
    std::string result = "'";
    for (const char c : word) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

std::string run_python(const std::string& script, const std::vector<std::string>& arguments) {
    // Removed on return and on a throw alike, so it must live until Python has exited.
    TempDir dir;
    const auto script_file = dir.path() / "script.py";
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before Python opens it.
    std::ofstream(script_file, std::ios::binary) << script;
    std::string command = quoted(KELMIRO_PYTHON3) + " " + quoted(script_file.string());
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start " + std::string(KELMIRO_PYTHON3));
    std::string output;
    char buffer[65536];
    // Drains the pipe before pclose waits for the process; output is appended by count, so zero
    // bytes survive.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("Python failed: " + command);
    return output;
}

CsvRows read_csv_rows(const std::filesystem::path& file) {
    // Every row as its number of fields, every field as its length in bytes and the bytes,
    // so that no byte a field may hold can be taken for a separator.
    static const char* SCRIPT =
        "import csv, sys\n"
        "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
        "    rows = list(csv.reader(f, strict=True))\n"
        "out = sys.stdout.buffer\n"
        "for row in rows:\n"
        "    out.write(b'%d\\n' % len(row))\n"
        "    for field in row:\n"
        "        data = field.encode('utf-8')\n"
        "        out.write(b'%d\\n' % len(data) + data)\n";
    // A row of a and bc arrives as 2, newline, 1, newline, a2, newline, bc: no separator follows a
    // field's bytes, because its length already tells where it ends.
    const std::string output = run_python(SCRIPT, {file.string()});
    std::size_t at = 0;
    // Reads the decimal number at the cursor and moves past its newline; the field loop advances
    // the same cursor.
    const auto number = [&] {
        const std::size_t end = output.find('\n', at);
        if (end == std::string::npos) throw std::runtime_error("the CSV reader's output is cut short");
        const std::size_t value = std::stoul(output.substr(at, end - at));
        at = end + 1;
        return value;
    };
    CsvRows rows;
    while (at < output.size()) {
        // Makes the row with that many empty fields for the loop to fill; a blank line in the file
        // gives 0 and an empty row.
        std::vector<std::string>& row = rows.emplace_back(number());
        for (std::string& field : row) {
            const std::size_t length = number();
            if (at + length > output.size()) throw std::runtime_error("the CSV reader's output is cut short");
            field = output.substr(at, length);
            at += length;
        }
    }
    return rows;
}

CsvRows read_session_rows(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file)) return {};
    CsvRows rows = read_csv_rows(file);
    // An empty file has no header to drop.
    if (!rows.empty()) rows.erase(rows.begin());
    return rows;
}

}  // namespace kelmiro
