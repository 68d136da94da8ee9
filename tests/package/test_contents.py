#!/usr/bin/env python3
"""What the desktop .deb holds: its control fields and dependencies, files owned by
root below /usr only, a program that loads no library from the build tree, a desktop
entry that the freedesktop validator accepts with the game's Korean texts, icons of the
sizes their folders name with transparent corners, and the daily push's user service
and timer, which systemd's analyzer accepts and nothing turns on.

    test_contents.py <package.deb>
"""
import configparser
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import desktop_entry, run, temp_folder, unpack_deb  # noqa: E402

DEB = None
SOURCE_DIR = os.environ.get("KELMIRO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
ICON_SIZES = (48, 64, 128, 256)


def game_subtitle():
    with open(os.path.join(SOURCE_DIR, "kelmiro", "language.hpp"), encoding="utf-8") as f:
        return re.search(r'GAME_SUBTITLE = "([^"]*)"', f.read()).group(1)


def read_png_rgba(path):
    """Width, height and rows of (r, g, b, a) tuples of an 8-bit RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG file"
    pos, chunks = 8, {}
    idat = b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IDAT":
            idat += body
        else:
            chunks.setdefault(kind, body)
        pos += 12 + length
    width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", chunks[b"IHDR"])
    assert (depth, colour_type, interlace) == (8, 6, 0), "expected 8-bit RGBA without interlacing"
    raw = zlib.decompress(idat)
    stride = width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else upper_left)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * 4:x * 4 + 4]) for x in range(width)])
        previous = line
    return width, height, rows


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = temp_folder(cls, "kelmiro_deb_")
        cls.root = unpack_deb(DEB, cls.tmp)
        cls.listing = run("dpkg-deb", "-c", DEB).splitlines()

    def field(self, name):
        return run("dpkg-deb", "-f", DEB, name).strip()

    def test_control_fields_name_the_runtime_libraries_and_the_korean_font(self):
        self.assertEqual(self.field("Package"), "kelmiro")
        self.assertEqual(self.field("Architecture"), run("dpkg", "--print-architecture").strip())
        self.assertEqual(self.field("Section"), "games")
        self.assertTrue(self.field("Description"))
        depends = [d.strip() for d in self.field("Depends").split(",")]
        names = [re.match(r"[a-z0-9.+-]+", d).group(0) for d in depends]
        for needed in ("libsdl2-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-image-2.0-0", "libfontconfig1",
                       "fonts-noto-cjk"):
            self.assertIn(needed, names)
        self.assertEqual(len(names), len(set(names)), "a package named twice: " + ", ".join(depends))
        # Reading aloud is recommended, not required: the game starts without speech-dispatcher.
        self.assertNotIn("libspeechd2", names)
        self.assertIn("speech-dispatcher", [r.strip() for r in self.field("Recommends").split(",")])

    def test_files_belong_to_root_below_usr_and_the_program_is_executable(self):
        entries = {}
        for line in self.listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            entries[path] = (mode, owner)
        for path, (_mode, owner) in entries.items():
            self.assertEqual(owner, "root/root", path)
            self.assertTrue(path == "./" or path.startswith("./usr/"), path)
        expected = ["./usr/games/kelmiro", "./usr/share/applications/kelmiro.desktop",
                    "./usr/share/kelmiro/assets/fonts/", "./usr/share/kelmiro/assets/icons/"]
        expected += ["./usr/share/icons/hicolor/%dx%d/apps/kelmiro.png" % (s, s) for s in ICON_SIZES]
        for path in expected:
            self.assertIn(path, entries)
        self.assertEqual(entries["./usr/games/kelmiro"][0], "-rwxr-xr-x")
        self.assertEqual(entries["./usr/share/applications/kelmiro.desktop"][0], "-rw-r--r--")

    def test_copyright_holds_the_projects_licence_and_the_built_in_fonts(self):
        path = os.path.join(self.root, "usr", "share", "doc", "kelmiro", "copyright")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith("Kelmiro\n\nMIT License\n"))
        self.assertIn("SIL OPEN FONT LICENSE", text)
        self.assertIn("NanumGothic", text)

    def test_program_loads_no_library_from_the_build_tree(self):
        program = os.path.join(self.root, "usr", "games", "kelmiro")
        dynamic = run("readelf", "-d", program)
        self.assertNotIn("RPATH", dynamic)
        self.assertNotIn("RUNPATH", dynamic)
        libraries = run("ldd", program)
        self.assertNotIn("not found", libraries)
        for name in ("libSDL2-2.0", "libSDL2_ttf", "libSDL2_image", "libfontconfig"):
            self.assertIn(name, libraries)

    def test_desktop_entry_is_valid_and_starts_kelmiro_with_its_korean_texts(self):
        path = os.path.join(self.root, "usr", "share", "applications", "kelmiro.desktop")
        validator = shutil.which("desktop-file-validate")
        self.assertIsNotNone(validator, "desktop-file-validate is missing (Debian package desktop-file-utils)")
        result = subprocess.run([validator, path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

        section = desktop_entry(path)
        self.assertEqual(section["Type"], "Application")
        self.assertEqual(section["Exec"], "/usr/games/kelmiro")
        self.assertEqual(section["Icon"], "kelmiro")
        self.assertEqual(section["Terminal"], "false")
        self.assertRegex(section["Name[ko]"], r"^[\uac00-\ud7a3 ]+$")
        self.assertEqual(section["Comment"], game_subtitle())
        self.assertEqual(section["Comment[ko]"], game_subtitle())

    def test_the_daily_push_is_a_valid_user_timer_that_nothing_turns_on(self):
        units = os.path.join(self.root, "usr", "lib", "systemd", "user")
        self.assertEqual(sorted(os.listdir(units)), ["kelmiro-push.service", "kelmiro-push.timer"])

        def unit(name):
            parsed = configparser.ConfigParser(interpolation=None, strict=False)
            parsed.optionxform = str
            parsed.read(os.path.join(units, name), encoding="utf-8")
            return parsed

        service, timer = unit("kelmiro-push.service"), unit("kelmiro-push.timer")
        self.assertEqual(service["Service"]["ExecStart"], "/usr/games/kelmiro-report --push")
        self.assertEqual(service["Service"]["Type"], "oneshot")
        self.assertEqual(timer["Timer"]["Persistent"], "true")
        self.assertIn("RandomizedDelaySec", timer["Timer"])
        self.assertEqual(timer["Install"]["WantedBy"], "timers.target")
        # Off by default: no link that enables it, and no script that would make one.
        self.assertEqual([p for p in self.listing if ".wants/" in p or "/etc/" in p], [])
        control = os.path.join(self.tmp, "control")
        run("dpkg-deb", "--control", DEB, control)
        self.assertFalse(os.path.exists(os.path.join(control, "postinst")))

        # systemd's own check, on a copy whose program is the unpacked one: the analyzer
        # wants the program to exist, and the manual page it names found in the package.
        analyzer = shutil.which("systemd-analyze")
        self.assertIsNotNone(analyzer, "systemd-analyze is missing (Debian package systemd)")
        checked = os.path.join(self.tmp, "units")
        os.makedirs(checked)
        program = os.path.join(self.root, "usr", "games", "kelmiro-report")
        for name in os.listdir(units):
            with open(os.path.join(units, name), encoding="utf-8") as f:
                text = f.read().replace("/usr/games/kelmiro-report", program)
            with open(os.path.join(checked, name), "w", encoding="utf-8") as f:
                f.write(text)
        env = dict(os.environ, MANPATH=os.path.join(self.root, "usr", "share", "man"))
        result = subprocess.run([analyzer, "verify", *sorted(glob.glob(os.path.join(checked, "*")))],
                                capture_output=True, text=True, env=env)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_icons_have_their_folders_size_transparent_corners_and_an_opaque_drawing(self):
        for size in ICON_SIZES:
            with self.subTest(size=size):
                path = os.path.join(self.root, "usr", "share", "icons", "hicolor", "%dx%d" % (size, size),
                                    "apps", "kelmiro.png")
                width, height, rows = read_png_rgba(path)
                self.assertEqual((width, height), (size, size))
                last = size - 1
                for x, y in ((0, 0), (last, 0), (0, last), (last, last)):
                    self.assertEqual(rows[y][x][3], 0, "corner %d,%d" % (x, y))
                self.assertEqual(rows[size // 2][size // 2][3], 255)
                colours = {p[:3] for row in rows for p in row if p[3] == 255}
                self.assertGreater(len(colours), 5, "a drawing, not a plain tile")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DEB = sys.argv.pop(1)
    unittest.main(verbosity=2)
