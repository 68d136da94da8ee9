"""The hardening flags follow the processor being built for: configured and built with a
real compiler for x86-64 and for arm64 (clang --target=aarch64-linux-gnu, which refuses
x86's -fcf-protection), the probe project gets the flags its processor takes and the
compiler accepts every one of them."""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
PROBE = os.path.join(HERE, "hardening_probe")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import temp_folder  # noqa: E402
from needs import strict  # noqa: E402

CLANG = shutil.which("clang++")


def build(out, *options):
    configure = subprocess.run(["cmake", "-S", PROBE, "-B", out, "-DKELMIRO_SOURCE_DIR=" + SOURCE, *options],
                               capture_output=True, text=True)
    if configure.returncode != 0:
        return configure, []
    made = subprocess.run(["cmake", "--build", out, "--verbose"], capture_output=True, text=True)
    with open(os.path.join(out, "flags.txt"), encoding="utf-8") as f:
        return made, [flag for flag in f.read().split(";") if flag]


class HardeningFlags(unittest.TestCase):
    def setUp(self):
        self.tmp = temp_folder(self, "kelmiro_hardening_")

    def test_each_processor_gets_the_flags_it_takes(self):
        if CLANG is None:
            if strict():
                self.fail("missing: clang++ (Debian package clang)")
            self.skipTest("clang++ is missing (Debian package clang)")
        cross = ["-DCMAKE_SYSTEM_NAME=Linux", "-DCMAKE_CXX_COMPILER=" + CLANG,
                 "-DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY"]
        cases = [
            ("x86-64", "x86_64-linux-gnu", True),
            ("arm64", "aarch64-linux-gnu", False),
            ("32-bit arm", "arm-linux-gnueabihf", False),
        ]
        for name, target, x86 in cases:
            with self.subTest(name):
                out = os.path.join(self.tmp, target)
                made, flags = build(out, *cross, "-DCMAKE_SYSTEM_PROCESSOR=" + target.split("-")[0],
                                    "-DCMAKE_CXX_COMPILER_TARGET=" + target)
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                self.assertIn("-fstack-protector-strong", flags)
                self.assertIn("-D_FORTIFY_SOURCE=2", flags)
                self.assertEqual("-fcf-protection" in flags, x86, flags)
                # The compile line itself carries them: the compiler took every flag.
                compile_line = next(line for line in made.stdout.splitlines() if "probe.cpp" in line and " -c " in line)
                self.assertIn("--target=" + target, compile_line)
                self.assertEqual("-fcf-protection" in compile_line, x86, compile_line)

    def test_the_machines_own_compiler_builds_with_them(self):
        made, flags = build(os.path.join(self.tmp, "native"))
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertIn("-fstack-protector-strong", flags)


if __name__ == "__main__":
    unittest.main(verbosity=2)
