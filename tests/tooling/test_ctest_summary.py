"""The counts that ./dev prints after each stage, taken from a real CTest run of a scratch
project whose tests pass, fail, skip by exit code 77, skip a GoogleTest case, and skip a
part of themselves as Python's and Node's test runners print it."""
import os
import subprocess
import sys
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUMMARY = os.path.join(HERE, "..", "support", "ctest_summary.py")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import run, temp_folder  # noqa: E402

PROJECT = textwrap.dedent(r'''
    cmake_minimum_required(VERSION 3.20)
    project(scratch NONE)
    enable_testing()
    function(printing name file)
      add_test(NAME ${name} COMMAND cat ${CMAKE_SOURCE_DIR}/${file})
    endfunction()
    printing(plain plain.txt)
    printing(python_part python_part.txt)
    printing(node_part node_part.txt)
    printing(Suite.Case gtest_skip.txt)
    set_tests_properties(Suite.Case PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    add_test(NAME missing_tool COMMAND sh -c "cat ${CMAKE_SOURCE_DIR}/missing.txt; exit 77")
    set_tests_properties(missing_tool PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME broken COMMAND sh -c "echo it broke; exit 1")
''')
OUTPUTS = {
    "plain.txt": "all fine\n",
    "python_part.txt": "test_a (m.C.test_a) ... ok\n"
                       "test_b (m.C.test_b) ... skipped 'no arm64 compiler'\n\nOK (skipped=1)\n",
    "node_part.txt": "\u2714 reads the file (3.1ms)\n\ufe63 speaks Korean (0.2ms) # no Korean voice\n",
    "gtest_skip.txt": "[ RUN      ] Suite.Case\nx.cpp:3: Skipped\nthe de_DE locale is missing (Debian package locales)\n"
                      "[  SKIPPED ] Suite.Case (0 ms)\n",
    "missing.txt": "skipped: the Windows packages are missing (./dev windows makes them)\n",
}


class CtestSummary(unittest.TestCase):
    def test_every_kind_of_skip_is_counted_with_its_reason(self):
        tmp = temp_folder(self, "kelmiro_summary_")
        with open(os.path.join(tmp, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(PROJECT)
        for name, text in OUTPUTS.items():
            with open(os.path.join(tmp, name), "w", encoding="utf-8") as f:
                f.write(text)
        build = os.path.join(tmp, "build")
        run("cmake", "-S", tmp, "-B", build)
        junit = os.path.join(build, "junit.xml")
        subprocess.run(["ctest", "--output-junit", junit], cwd=build, capture_output=True)
        result = subprocess.run([sys.executable, SUMMARY, "main", junit], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines(), [
            "main: 3 passed, 1 failed, 4 skipped",
            "  skipped python_part: test_b: no arm64 compiler",
            "  skipped node_part: speaks Korean: no Korean voice",
            "  skipped Suite.Case: the de_DE locale is missing (Debian package locales)",
            "  skipped missing_tool: skipped: the Windows packages are missing (./dev windows makes them)",
            "  failed broken",
        ])


if __name__ == "__main__":
    unittest.main(verbosity=2)
