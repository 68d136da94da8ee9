#!/usr/bin/env python3
"""The desktop .deb unpacked into a temporary root and played for real: under an X
server of its own (Xvfb), a short session with real key presses (xdotool) writes its
row into the player's data folder, the program's fonts come from where an installed
copy must find them, and a quit request ends it with status 0.

    test_installed_game.py <package.deb>
"""
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import (open_files_ending, read_csv, run, start_xvfb, stop, temp_folder, unpack_deb,  # noqa: E402
                     wait_for, x_environment, xdotool)

DEB = None
SOURCE_DIR = os.environ.get("KELMIRO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
GAME_KEY = "norvik_39_kelmiro"  # Game::SESSION_NAME
SESSION_FILE = GAME_KEY + "_sessions.csv"
HEADER = ["game", "status", "started_at", "ended_at", "duration_seconds", "language", "levels_cleared",
          "correct_actions", "wrong_actions", "hints_used", "restarts", "score"]
RESOURCE_FONT = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
FONT_SUFFIXES = (".ttf", ".ttc", ".otf")


class InstalledGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool", "dpkg-deb"):
            if shutil.which(tool) is None:
                raise AssertionError(tool + " is missing (Debian packages xvfb, xdotool, dpkg)")
        cls.tmp = temp_folder(cls, "kelmiro_installed_")
        cls.root = unpack_deb(DEB, cls.tmp)
        cls.program = os.path.join(cls.root, "usr", "games", "kelmiro")
        cls.resources = os.path.join(cls.root, "usr", "share", "kelmiro")
        cls.xvfb, cls.display = start_xvfb()

    @classmethod
    def tearDownClass(cls):
        stop(cls.xvfb)

    def setUp(self):
        # The build tree's own session file must stay as it is: an installed copy writes elsewhere.
        self.build_tree_sessions = os.path.join(SOURCE_DIR, "common", "session_logs", SESSION_FILE)
        self.build_tree_before = self.file_bytes(self.build_tree_sessions)

    def tearDown(self):
        self.assertEqual(self.file_bytes(self.build_tree_sessions), self.build_tree_before)

    @staticmethod
    def file_bytes(path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def folder(self, *parts):
        path = os.path.join(self.tmp, *parts)
        os.makedirs(path, exist_ok=True)
        return path

    def environment(self, **settings):
        return x_environment(self.display, "XDG_DATA_HOME", **settings)

    def xdotool(self, *args):
        return xdotool(self.environment(), *args)

    def play_one_answer(self, command, env, sessions):
        """Starts the game, answers one question by keyboard and leaves it with Esc; returns
        the game's process (still running), its session rows and the fonts it holds open."""
        game = subprocess.Popen([command], env=env, cwd=self.folder("elsewhere"), stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (stop(game), game.stdout.close(), game.stderr.close()))
        window = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Kelmiro$").split()[0]
        self.xdotool("windowfocus", "--sync", window)
        for key in ("Return", "Return", "Escape"):  # start, answer the focused option, leave
            self.xdotool("key", "--delay", "50", key)
            time.sleep(0.3)
        path = os.path.join(sessions, SESSION_FILE)
        wait_for(lambda: os.path.exists(path) and read_csv(path)[1][1:], 10, "the session row in " + path)
        self.assertIsNone(game.poll(), "the game ended by itself")
        # SDL_ttf keeps each font's file open.
        return game, read_csv(path), open_files_ending(FONT_SUFFIXES, game.pid)

    def check_row(self, text, rows):
        self.assertTrue(text.endswith("\r\n"))
        self.assertEqual(text.count("\r\n"), 2)
        self.assertEqual(rows[0], HEADER)
        self.assertEqual(len(rows), 2)
        row = dict(zip(HEADER, rows[1]))
        self.assertEqual(len(rows[1]), 12)
        self.assertEqual((row["game"], row["status"], row["language"]), (GAME_KEY, "stopped", "ko"))
        self.assertEqual(int(row["correct_actions"]) + int(row["wrong_actions"]), 1)
        self.assertEqual(row["score"], row["correct_actions"])

    def quit_with_zero(self, game, how):
        game.send_signal(how)
        try:
            out, err = game.communicate(timeout=5)
        except subprocess.TimeoutExpired:
            self.fail("the game did not end within 5 s of %s" % signal.Signals(how).name)
        self.assertEqual(game.returncode, 0, err.decode(errors="replace"))
        # Without a sound server the game says so in one line and plays on; nothing else.
        lines = [line for line in err.decode("utf-8", errors="replace").splitlines()
                 if not line.startswith("sound: no audio device (")]
        self.assertEqual(lines, [])
        self.assertLessEqual(err.count(b"sound:"), 1)
        banner = out.decode("utf-8").splitlines()
        self.assertEqual(banner[:2], ["=" * 60, "Kelmiro"])
        self.assertEqual(banner[-1], "현재 플랫폼: Linux")

    def test_resources_beside_the_program_and_sessions_under_xdg_data_home(self):
        # A font dropped into the installed resources is the first the lookup tries.
        font = os.path.join(self.resources, "assets", "fonts", "malgun.ttf")
        shutil.copyfile(RESOURCE_FONT, font)
        self.addCleanup(os.remove, font)
        data = self.folder("xdg-data")
        home = self.folder("home-a")
        sessions = os.path.join(data, "kelmiro", "session_logs")

        game, (text, rows), fonts = self.play_one_answer(
            self.program, self.environment(XDG_DATA_HOME=data, HOME=home), sessions)
        self.check_row(text, rows)
        self.assertEqual(fonts, {font})
        self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", "kelmiro")),
                         "XDG_DATA_HOME, when set, replaces the home's data folder")
        self.quit_with_zero(game, signal.SIGTERM)

    def test_through_a_link_without_xdg_data_home_with_the_installed_korean_font(self):
        # Started through a link elsewhere, the program still finds the folder beside its real self.
        link = os.path.join(self.folder("links", "bin"), "kelmiro")
        os.symlink(self.program, link)
        home = self.folder("home-b")
        sessions = os.path.join(home, ".local", "share", "kelmiro", "session_logs")

        game, (text, rows), fonts = self.play_one_answer(link, self.environment(HOME=home), sessions)
        self.check_row(text, rows)
        noto = set(run("dpkg", "-L", "fonts-noto-cjk").splitlines())
        self.assertTrue(fonts, "no font file open: the built-in font stood in for the installed one")
        self.assertLessEqual(fonts, noto, "fonts other than those of fonts-noto-cjk")
        self.quit_with_zero(game, signal.SIGTERM)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    DEB = sys.argv.pop(1)
    unittest.main(verbosity=2)
