#include "python_json.hpp"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "session_files.hpp"

namespace kelmiro {

std::string python_json(const std::string& json_text, const std::string& expression, bool ensure_ascii) {
    TempDir dir;
    const auto text_file = dir.path() / "value.json";
    const auto expression_file = dir.path() / "expression.py";
    const auto script_file = dir.path() / "read.py";
    std::ofstream(text_file, std::ios::binary) << json_text;
    std::ofstream(expression_file, std::ios::binary) << expression;
    std::ofstream(script_file, std::ios::binary)
        << "import json, sys\n"
           "def refuse(name):\n"
           "    raise ValueError('not JSON: ' + name)\n"
           "with open(sys.argv[1], encoding='ascii') as f:\n"
           "    text = f.read()\n"
           "if any(not ' ' <= c <= '~' for c in text):\n"
           "    raise ValueError('not one line of printable ASCII')\n"
           "v = json.loads(text, parse_constant=refuse)\n"
           "with open(sys.argv[2], encoding='utf-8') as f:\n"
           "    result = eval(f.read())\n"
           "sys.stdout.buffer.write(json.dumps(result, ensure_ascii=sys.argv[3] == '1').encode('utf-8'))\n";
    const std::string command = "python3 '" + script_file.string() + "' '" + text_file.string() + "' '" +
                                expression_file.string() + "' " + (ensure_ascii ? "1" : "0");
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) throw std::runtime_error("cannot start python3");
    std::string output;
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    if (pclose(pipe) != 0) throw std::runtime_error("python3's json module rejected the text");
    return output;
}

}  // namespace kelmiro
