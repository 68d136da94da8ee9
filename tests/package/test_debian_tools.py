#!/usr/bin/env python3
"""The desktop .deb as Debian's own tools judge it: lintian with every tag shown, the
programs' hardening as hardening-check reads it, the manual pages in English and
Korean formatted without a warning, a changelog of the package's own version, and
programs in folders of Debian's default PATH. KELMIRO_HARDENED=0 says the package comes
from a build without the hardening flags (./dev's sanitizer build): its programs'
hardening is then not judged, and the test of it is left out rather than skipped.

    test_debian_tools.py <package.deb>
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import run, temp_folder, unpack_deb  # noqa: E402

DEB = None
PROGRAMS = ("usr/games/kelmiro", "usr/games/kelmiro-report")
MAN_PAGES = {"kelmiro": "6", "kelmiro-report": "1"}
# Control flow and stack clash protection are left out: with Debian 12's toolchain
# hardening-check does not find them even in a program built for them.
HARDENED = os.environ.get("KELMIRO_HARDENED", "1") != "0"
HARDENING_LINES = ("Position Independent Executable", "Stack protected", "Fortify Source functions",
                   "Read-only relocations", "Immediate binding")


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        raise AssertionError(f"{name} is missing (Debian package {package})")
    return path


class DebianTools(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = temp_folder(cls, "kelmiro_debtools_")
        cls.root = unpack_deb(DEB, cls.tmp)

    def test_lintian_finds_no_error_warning_or_hardening_tag(self):
        lintian = tool("lintian", "lintian")
        # lintian exits non-zero on errors only; the tags themselves are what is judged.
        result = subprocess.run([lintian, "--pedantic", "-I", "--tag-display-limit", "0", DEB],
                                capture_output=True, text=True)
        tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIPXO]: ", line)]
        def judged(line):
            if re.match(r"^.: \S+: hardening-", line):
                return HARDENED
            return line[0] in "EW" or re.match(r"^.: \S+: binary-has-unneeded-section", line)
        bad = [line for line in tags if judged(line)]
        self.assertEqual(bad, [], result.stdout + result.stderr)
        self.assertNotIn("error", result.stderr.replace("running with root privileges is not recommended!", "")
                         .lower(), result.stderr)

    def test_hardening_check_finds_every_protection_in_both_programs(self):
        checker = tool("hardening-check", "devscripts")
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(self.root, program)
                self.assertTrue(os.path.isfile(path), "missing")
                result = subprocess.run([checker, path], capture_output=True, text=True)
                lines = dict(re.findall(r"^ ([^:]+): (.*)$", result.stdout, re.M))
                for name in HARDENING_LINES:
                    self.assertIn(name, lines, result.stdout)
                    self.assertTrue(lines[name].startswith("yes"), f"{name}: {lines[name]}")

    def test_programs_have_no_comment_section(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                path = os.path.join(self.root, program)
                self.assertTrue(os.path.isfile(path), "missing")
                sections = run("readelf", "-S", "-W", path)
                self.assertIn(".text", sections)
                self.assertNotIn(".comment", sections)

    def test_manual_pages_in_english_and_korean_format_without_warnings(self):
        man = tool("man", "man-db")
        groff = tool("groff", "groff-base")
        for language in ("", "ko"):
            for name, section in MAN_PAGES.items():
                path = os.path.join(self.root, "usr", "share", "man", language, f"man{section}", f"{name}.{section}.gz")
                with self.subTest(page=os.path.relpath(path, self.root)):
                    self.assertTrue(os.path.isfile(path), "missing")
                    with gzip.open(path, "rt", encoding="utf-8") as f:
                        source = f.read()
                    self.assertRegex(source, r'^\.TH %s %s ' % (re.escape(name.upper().replace("-", r"\-")), section))
                    self.assertNotIn("@", source.split("\n", 1)[0], "a version left unfilled")
                    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", MANWIDTH="80")
                    shown = subprocess.run([man, "--warnings=w", "-l", path], capture_output=True, text=True, env=env)
                    self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                    # The source through groff itself, every warning on.
                    direct = subprocess.run(f"preconv -e utf-8 | {groff} -ww -man -Tutf8", shell=True,
                                            input=source, capture_output=True, text=True, env=env)
                    self.assertEqual((direct.returncode, direct.stderr), (0, ""))
                    text = shown.stdout
                    # What a reader looks for: the controls or options, the session file, the exit status.
                    self.assertIn("norvik_39_kelmiro_sessions.csv", text)
                    self.assertIn("EXIT STATUS" if not language else "종료 상태", text)
                    if name == "kelmiro":
                        for column in ("started_at", "duration_seconds", "correct_actions", "wrong_actions", "score"):
                            self.assertIn(column, text)
                        self.assertIn("Esc", text)
                    else:
                        for option in ("--out", "--no-open", "--now"):
                            self.assertIn(option, text)

    def test_korean_pages_are_korean(self):
        for name, section in MAN_PAGES.items():
            path = os.path.join(self.root, "usr", "share", "man", "ko", f"man{section}", f"{name}.{section}.gz")
            with gzip.open(path, "rt", encoding="utf-8") as f:
                source = f.read()
            self.assertIn(".SH 이름", source)
            hangul = sum(1 for c in source if "\uac00" <= c <= "\ud7a3")
            self.assertGreater(hangul, 200, path)

    def test_changelog_is_of_the_packages_version(self):
        version = run("dpkg-deb", "-f", DEB, "Version").strip()
        path = os.path.join(self.root, "usr", "share", "doc", "kelmiro", "changelog.gz")
        self.assertTrue(os.path.isfile(path), "missing")
        with open(path, "rb") as f:
            self.assertEqual(f.read(4)[3] & 0x08, 0, "gzip with a file name inside (not gzip -n)")
        parsed = run("dpkg-parsechangelog", "-l", path, "-S", "Version")
        self.assertEqual(parsed.strip(), version)

    def test_programs_are_on_debians_default_path(self):
        # The PATH a login shell gets on Debian, from login.defs (what /etc/profile repeats).
        with open("/etc/login.defs", encoding="utf-8") as f:
            match = re.search(r"^ENV_PATH\s+PATH=(\S+)", f.read(), re.M)
        self.assertIsNotNone(match)
        folders = match.group(1).split(":")
        for program in PROGRAMS:
            self.assertIn("/" + os.path.dirname(program), folders, program)
            self.assertTrue(os.access(os.path.join(self.root, program), os.X_OK), program)


# A build without the hardening flags has nothing for this test to find.
if not HARDENED:
    del DebianTools.test_hardening_check_finds_every_protection_in_both_programs


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DEB = sys.argv.pop(1)
    unittest.main(verbosity=2)
