/*
 * Hands the text and the expression to Python in two files, so neither has to survive quoting as
 * an argument, and returns the result that the script prints as JSON.
 */
#include "python_json.hpp"

#include <fstream>

#include "python.hpp"
#include "temp_dir.hpp"

namespace kelmiro {

std::string python_json(const std::string& json_text, const std::string& expression, bool ensure_ascii) {
    TempDir dir;
    const auto text_file = dir.path() / "value.json";
    const auto expression_file = dir.path() / "expression.py";
    std::ofstream(text_file, std::ios::binary) << json_text;
    std::ofstream(expression_file, std::ios::binary) << expression;
    // The range check also refuses a newline at the very end, so a value followed by one fails.
    // json.loads calls refuse for NaN, Infinity and -Infinity, which it would otherwise accept.
    static const char* SCRIPT =
        "import json, sys\n"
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
    return run_python(SCRIPT, {text_file.string(), expression_file.string(), ensure_ascii ? "1" : "0"});
}

}  // namespace kelmiro
