#!/usr/bin/env python3
"""The Windows packages installed and played for real under Wine: the NSIS installer run
silently into a fresh Wine prefix (into a folder whose name has Hangul, for a user whose
name has Hangul and a space), the installed game played on an X server of its own (Xvfb)
with real key presses (xdotool), once with the Windows font "Malgun Gothic" installed as Windows records it and once
without; then the zip unpacked and played the same way. Each session's row is read back
from the prefix's %APPDATA% with Python's csv module, the banner from the game's
standard output (a pipe) and from the terminal it was started in (through Windows'
command prompt), and the game ends with status 0 after a close request. The unpacked game
also cuts a torn row of its own off the file's end, and says on standard error (ending
with status 1) that its session folder cannot be made. The installed report program
(kelmiro-report.exe, with its own Start menu entry) reads the rows the game wrote into
that Hangul user's %APPDATA% and writes the report there; its page's embedded JSON is read
back with Python's json module, also for every player and the guest, for one player
picked by --player and for a page written to a folder whose name has Hangul; it says so
in Korean in a terminal, hands the page to the default browser through the shell, and,
started without a console as from the Start menu, shows a failure in a message box.
The installer's "기관으로 보내기" entries (Start menu and desktop) run the push to the
centre kept by --centre in a console that shows what it said and waits for a key; the
daily task's definition lies beside the program, and the task itself is made only when a
silent install asks for it with /PUSHDAILY; the uninstaller takes all of it away.

    test_installed_game.py <setup.exe> <win64.zip>

Exits 77 (skipped) when the packages are missing, unless under CI or KELMIRO_REQUIRE_WINDOWS=1.
"""
import csv
import glob
import io
import itertools
import re
import os
import shutil
import struct
import subprocess
import sys
import time
import unittest
import socket
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import (open_files_ending, read_csv, report_page_data, run, start_xvfb, stop,  # noqa: E402
                     temp_folder, wait_for, x_environment, xdotool)
from needs import windows_packages  # noqa: E402

SETUP = ZIP = None
TERMINALS = itertools.count()
GAME_KEY = "norvik_39_kelmiro"  # Game::SESSION_NAME
SESSION_FILE = GAME_KEY + "_sessions.csv"
HEADER = ["game", "status", "started_at", "ended_at", "duration_seconds", "language", "levels_cleared",
          "correct_actions", "wrong_actions", "hints_used", "restarts", "score"]
# A Korean font other than the built-in NanumGothic, so that the two cannot be mistaken.
MALGUN_STAND_IN = "/usr/share/fonts/truetype/nanum/NanumMyeongjo.ttf"
# NSIS takes /D= only unquoted, and Wine quotes an argument with a space: the spaces are
# tried by the zip's folder instead.
INSTALL_DIR = "C:\\게임\\켈미로"
# Wine names the prefix's user after USER: a profile path with Hangul and a space, as
# %APPDATA% is on a Korean Windows.
PLAYER = "김 철수"
# The game's libraries, then the report program's for the centre's database.
DLLS = ("SDL2.dll", "SDL2_ttf.dll", "SDL2_image.dll", "libfreetype.dll", "libpq.dll", "libssl-3-x64.dll",
        "libcrypto-3-x64.dll")
# The profile's roaming folder as Windows names it to the program.
APPDATA = "C:\\users\\" + PLAYER + "\\AppData\\Roaming"
# The push to the centre: the entries' name, the daily task's and its definition's.
PUSH_ENTRY = "기관으로 보내기.lnk"
PUSH_TASK = "켈미로 기관으로 보내기"
PUSH_TASK_FILE = "kelmiro-push-task.xml"
TASK_NS = {"t": "http://schemas.microsoft.com/windows/2004/02/mit/task"}


def page_rows(page):
    """(started_at, ended_at, status) of each row of a page of one unnamed file; times as
    the page holds them (YYYYMMDDHHMMSS)."""
    return records_rows(report_page_data(page))


def page_players(page):
    """Each player's name and rows, from a page of one named player or several."""
    return [(p["name"], records_rows(p["records"])) for p in report_page_data(page)["players"]]


def records_rows(data):
    fields = data["fields"]
    columns = [data["columns"][fields.index(name)] for name in ("started_at", "ended_at", "status")]
    return [(start, end, data["statuses"][status]) for start, end, status in zip(*columns)]


def csv_rows(text):
    """The same three of each row of a session file, worked out from its text."""
    def number(time_text):
        return int(re.sub(r"[-T:]", "", time_text))
    return [(number(r["started_at"]), number(r["ended_at"]), r["status"])
            for r in csv.DictReader(io.StringIO(text, newline=""))]


def pe_subsystem(path):
    with open(path, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE program"
    optional = pe + 24
    assert struct.unpack_from("<H", data, optional)[0] == 0x20B, "not a 64-bit program"
    return struct.unpack_from("<H", data, optional + 68)[0]


class InstalledWindowsGame(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("wine", "wineserver", "Xvfb", "xdotool", "tmux"):
            if shutil.which(tool) is None:
                raise AssertionError(tool + " is missing (Debian packages wine64, xvfb, xdotool, tmux)")
        cls.tmp = temp_folder(cls, "kelmiro_windows_")
        cls.prefix = os.path.join(cls.tmp, "prefix")
        os.makedirs(cls.prefix)
        cls.xvfb, cls.display = start_xvfb()
        cls.env = x_environment(cls.display, WINEPREFIX=cls.prefix, WINEDEBUG="-all",
                                WINEDLLOVERRIDES="mscoree,mshtml=", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                                USER=PLAYER, LOGNAME=PLAYER)
        # The prefix's server runs apart from us, so that no pipe of ours stays open in it.
        cls.wine(["wineserver", "-p"])
        cls.wine(["wine", "wineboot", "-i"], timeout=120)
        # The server of the first boot leaves the prefix's services unable to start (the
        # Task Scheduler's among them: schtasks then fails); a new one starts them.
        cls.wine(["wineserver", "-k"])
        cls.wine(["wineserver", "-w"])
        cls.wine(["wineserver", "-p"])

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        stop(cls.xvfb)

    @classmethod
    def wine(cls, command, timeout=60):
        return subprocess.run(command, env=cls.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL, timeout=timeout).returncode

    @classmethod
    def drive_c(cls, windows_path):
        assert windows_path.startswith("C:\\")
        return os.path.join(cls.prefix, "drive_c", *windows_path[3:].split("\\"))

    def xdotool(self, *args):
        return xdotool(self.env, *args, timeout=30)

    def session_file(self):
        path = os.path.join(self.prefix, "drive_c", "users", PLAYER, "AppData", "Roaming", "kelmiro",
                            "session_logs", SESSION_FILE)
        return path if os.path.exists(path) else None

    def read_rows(self):
        path = self.session_file()
        return (None, []) if path is None else read_csv(path)

    def line_ends(self):
        text = self.read_rows()[0]
        return text.count("\r\n") if text else 0

    def play_one_answer(self, program, row_written=True, keys=("Return", "Return", "Escape")):
        """Starts the game, answers one question by keyboard (start, answer the focused
        option, leave, unless other keys are given), closes the window; returns the
        prefix's fonts named malgun.ttf that were open meanwhile, the game's exit status
        and what it said on standard error."""
        lines_before = self.line_ends()
        game = subprocess.Popen(["wine", program], env=self.env, cwd=self.tmp, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (stop(game), game.stdout.close(), game.stderr.close()))
        window = wait_for(self.xdotool_search, 60, "the game's window")[0]
        self.xdotool("windowfocus", "--sync", window)
        # Only this prefix's: a test of the Linux package may hold a malgun.ttf of its own.
        fonts = {path for path in open_files_ending("malgun.ttf") if path.startswith(self.prefix + os.sep)}
        for key in keys:
            self.xdotool("key", "--window", window, "--delay", "50", key)
            time.sleep(0.4)
        if row_written:
            wait_for(lambda: self.line_ends() > max(lines_before, 1), 20, "the session row")
        self.assertIsNone(game.poll(), "the game ended by itself")

        # The window's close request, as the title bar's button or Alt+F4 sends it.
        self.xdotool("key", "--window", window, "alt+F4")
        try:
            out, err = game.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail("the game did not end within 30 s of its close request")
        banner = out.decode("utf-8").splitlines()
        self.assertEqual(banner[:2], ["=" * 60, "Kelmiro"])
        self.assertEqual(banner[2], "물건값을 더하고 거스름돈이 얼마인지 골라 보세요.")
        self.assertEqual(banner[-1], "현재 플랫폼: Windows")
        return fonts, game.returncode, err.decode("utf-8", errors="replace")

    def play_cleanly(self, program):
        fonts, status, err = self.play_one_answer(program)
        self.assertEqual(status, 0, err)
        self.assertNotIn("kelmiro:", err)
        self.assertNotIn("session log", err)
        return fonts

    def one_answer_in_a_terminal(self, program):
        """Starts the game from Windows' command prompt in a terminal (tmux), answers one
        question, leaves and closes the window; returns the terminal's lines."""
        server = "kelmiro-%d" % os.getpid()
        env = " ".join("%s='%s'" % (k, self.env[k]) for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES",
                                                               "DISPLAY", "LANG", "USER"))
        subprocess.run(["tmux", "-L", server, "new-session", "-d", "-x", "200", "-y", "30",
                        "env %s wine cmd /c '%s'; sleep 60" % (env, program)], env=self.env, check=True, timeout=30)
        self.addCleanup(subprocess.run, ["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)

        def lines():
            screen = run("tmux", "-L", server, "capture-pane", "-p", env=self.env, timeout=30)
            return [line.rstrip() for line in screen.splitlines() if line.strip()]

        window = wait_for(self.xdotool_search, 60, "the game's window")[0]
        self.xdotool("windowfocus", "--sync", window)
        for key in ("Return", "Return", "Escape"):
            self.xdotool("key", "--window", window, "--delay", "50", key)
            time.sleep(0.4)
        self.xdotool("key", "--window", window, "alt+F4")
        wait_for(lambda: not self.xdotool_search(), 30, "the window to close")
        return wait_for(lambda: (lambda shown: shown if any(l.startswith("kelmiro:") for l in shown) else None)(
            lines()), 30, "the game's last word in the terminal")

    def xdotool_search(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Kelmiro$"], env=self.env,
                               capture_output=True, text=True, timeout=30)
        return found.stdout.split() if found.returncode == 0 else None

    def check_rows(self, sessions):
        text, rows = self.read_rows()
        self.assertTrue(text.endswith("\r\n"))
        self.assertEqual(text.count("\r\n"), sessions + 1)
        self.assertEqual(rows[0], HEADER)
        self.assertEqual(len(rows), sessions + 1)
        for values in rows[1:]:
            self.assertEqual(len(values), 12)
            row = dict(zip(HEADER, values))
            self.assertEqual((row["game"], row["status"], row["language"]), (GAME_KEY, "stopped", "ko"))
            self.assertEqual(int(row["correct_actions"]) + int(row["wrong_actions"]), 1)
            self.assertEqual(row["score"], row["correct_actions"])

    def report(self, program, *args):
        """The report program run as a caregiver would from a terminal: status, what it
        said on standard output and on standard error (both UTF-8)."""
        result = subprocess.run(["wine", program, *args], env=self.env, cwd=self.tmp, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8")

    def check_installed_report(self, installed):
        """The installed report program on the rows the installed game wrote."""
        program = os.path.join(installed, "kelmiro-report.exe")
        self.assertEqual(pe_subsystem(program), 2, "a console program: the Start menu would open a console window")
        game_entry = self.start_menu_entries("켈미로.lnk")
        self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(game_entry[0]), "켈미로 기록.lnk")),
                        "the report's Start menu entry beside the game's")

        text, _ = self.read_rows()
        expected = csv_rows(text)
        self.assertEqual(len(expected), 2)
        status, out, err = self.report(program, "--no-open")
        page_path = APPDATA + "\\kelmiro\\kelmiro_report.html"
        self.assertEqual((status, out, err), (0, "보고서를 썼습니다: %s\n" % page_path, ""))
        with open(self.drive_c(page_path), encoding="utf-8") as f:
            self.assertEqual(page_rows(f.read()), expected)

        # A second run replaces the page; --out takes a folder with Hangul and spaces.
        out_path = "C:\\보고서 모음\\할머니 기록.html"
        for _ in range(2):
            status, out, err = self.report(program, "--no-open", "--out", out_path)
            self.assertEqual((status, out, err), (0, "보고서를 썼습니다: %s\n" % out_path, ""))
        with open(self.drive_c(out_path), encoding="utf-8") as f:
            self.assertEqual(page_rows(f.read()), expected)
        self.assertEqual(os.listdir(os.path.dirname(self.drive_c(out_path))), ["할머니 기록.html"])

        # Players beside the guest's file: every player and the guest by default, one
        # with --player, by a name in Hangul.
        logs = os.path.dirname(self.session_file())
        players = os.path.join(logs, "players")
        own_text = ",".join(HEADER) + "\r\n" + GAME_KEY + ",stopped,2026-05-01T10:00:00,2026-05-01T10:04:00,240,ko,0,23,2,0,0,23\r\n"
        os.makedirs(os.path.join(players, "7"))
        with open(os.path.join(players, "7", SESSION_FILE), "w", newline="", encoding="utf-8") as f:
            f.write(own_text)
        with open(os.path.join(players, "players.csv"), "w", newline="", encoding="utf-8") as f:
            f.write("id,name\r\n7,김영희\r\n")
        try:
            for args, shown in (([], [("김영희", csv_rows(own_text)), ("손님", expected)]),
                                (["--player", "김영희"], [("김영희", csv_rows(own_text))])):
                with self.subTest(args=args):
                    status, out, err = self.report(program, "--no-open", "--out", out_path, *args)
                    self.assertEqual((status, err), (0, ""))
                    with open(self.drive_c(out_path), encoding="utf-8") as f:
                        self.assertEqual(page_players(f.read()), shown)
            status, out, err = self.report(program, "--no-open", "--player", "이순신")
            self.assertEqual((status, out), (2, ""))
            self.assertEqual(err, "kelmiro-report: 이 이름의 사용자가 없습니다: 이순신 (있는 사용자: 김영희)\n")
        finally:
            # The game would open on its chooser with players present.
            shutil.rmtree(players)

        # In a terminal (Windows' command prompt) both streams read as Korean.
        windows_program = INSTALL_DIR + "\\kelmiro-report.exe"
        shown = self.report_in_a_terminal(windows_program, "--no-open", "--player", "김영희")
        self.assertEqual(shown, ["kelmiro-report: 사용자가 아직 없습니다. --player 없이 실행하면 이 컴퓨터의 기록을 보여 줍니다.",
                                 "status 2"])
        shown = self.report_in_a_terminal(windows_program, "--no-open")
        self.assertEqual(shown, ["보고서를 썼습니다: " + page_path, "status 0"])

        self.check_report_opens(program, page_path)
        self.check_report_without_a_console(program, page_path)

    def check_report_without_a_console(self, program, page_path):
        """Started as the Start menu starts it (no console, no standard handles), the
        program writes its page without a word; a failure, which nobody would see on a
        console, waits in a message box of the program's name until it is pressed."""
        def started(*args):
            return subprocess.Popen(["wine", "start", "/wait", "/unix", program, *args], env=self.env, cwd=self.tmp,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        def boxes():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^켈미로 기록$"], env=self.env,
                                   capture_output=True, text=True, timeout=30)
            return found.stdout.split() if found.returncode == 0 else None

        os.remove(self.drive_c(page_path))
        quiet = started("--no-open")
        self.addCleanup(stop, quiet)
        self.assertEqual(quiet.wait(60), 0)
        self.assertTrue(os.path.isfile(self.drive_c(page_path)))
        self.assertIsNone(boxes())

        failing = started("--no-open", "--player", "이순신")
        self.addCleanup(stop, failing)
        box = wait_for(boxes, 60, "the message box")[0]
        time.sleep(1)
        self.assertIsNone(failing.poll(), "the program ended without waiting for its message box")
        # Its one button, OK, at the middle of its bottom edge.
        geometry = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", box).split())
        self.xdotool("mousemove", str(int(geometry["X"]) + int(geometry["WIDTH"]) // 2),
                     str(int(geometry["Y"]) + int(geometry["HEIGHT"]) - 25), "click", "1")
        self.assertEqual(failing.wait(30), 2)
        self.assertIsNone(boxes())

    def start_menu_entries(self, name):
        """The Start menu's entries of that name, for all users and for each user. Looked for
        in those two folders alone: a prefix links its users' folders to $HOME, and a walk of
        the whole drive follows the links wherever they lead (a home that holds this tree and
        its Wine prefixes has no end)."""
        found = []
        for menu in (("ProgramData",), ("users", "*", "AppData", "Roaming")):
            found += glob.glob(os.path.join(self.prefix, "drive_c", *menu, "Microsoft", "Windows", "Start Menu",
                                            "Programs", "*", name))
        return sorted(found)

    def desktop_entries(self, name):
        """The desktops' entries of that name, the public desktop's and each user's."""
        return sorted(glob.glob(os.path.join(self.prefix, "drive_c", "users", "*", "Desktop", name)))

    def push_task(self):
        return os.path.join(self.prefix, "drive_c", "windows", "system32", "tasks", PUSH_TASK)

    def check_push_entries(self, installed):
        """The installer's "기관으로 보내기" in the Start menu and on the desktop, each a link
        to the push in a console that waits; run as the link runs it, in a terminal, it
        shows in Korean what the push to the kept centre said and ends only after a key.
        The daily task's definition lies beside the program, and no task was made."""
        windows_program = INSTALL_DIR + "\\kelmiro-report.exe"
        arguments = '/c start "" /wait "%s" --push & pause' % windows_program
        menu = self.start_menu_entries("켈미로.lnk")
        links = [os.path.join(os.path.dirname(menu[0]), PUSH_ENTRY)] + self.desktop_entries(PUSH_ENTRY)
        self.assertEqual(len(links), 2, links)
        for link in links:
            with open(link, "rb") as f:
                self.assertIn(arguments.encode("utf-16-le"), f.read(), link)

        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        program = os.path.join(installed, "kelmiro-report.exe")
        status, out, err = self.report(program, "--centre", "host=127.0.0.1 port=%d dbname=kelmiro connect_timeout=5" % port)
        self.assertEqual((status, err), (0, ""))
        self.assertIn("기관 연결 문자열을 저장했습니다", out)
        setting = self.drive_c(APPDATA + "\\kelmiro\\kelmiro_centre.txt")
        self.addCleanup(os.remove, setting)
        server = "kelmiro-push-%d" % os.getpid()
        env = " ".join("%s='%s'" % (k, self.env[k]) for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES",
                                                               "LANG", "USER"))
        # The link's command line, word for word but for the quotes: Wine quotes an empty
        # word itself, and escapes quotes given to it.
        subprocess.run(["tmux", "-L", server, "new-session", "-d", "-x", "200", "-y", "30",
                        "env %s wine cmd /c start '' /wait '%s' --push '&' pause; echo status $?; sleep 60"
                        % (env, windows_program)], env=self.env, check=True, timeout=30)
        self.addCleanup(subprocess.run, ["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)

        def screen():
            return run("tmux", "-L", server, "capture-pane", "-p", env=self.env, timeout=30)

        shown = wait_for(lambda: "기관 서버에 연결할 수 없습니다" in screen() and screen(), 90, "the push's sentence")
        time.sleep(1)
        self.assertNotIn("status", screen(), "the console closed without waiting for a key")
        subprocess.run(["tmux", "-L", server, "send-keys", "Enter"], env=self.env, check=True, timeout=30)
        wait_for(lambda: "status " in screen(), 30, "the console to end after a key")
        self.assertIn("kelmiro-report: 기관 서버에 연결할 수 없습니다", shown)

        definition = ElementTree.parse(os.path.join(installed, PUSH_TASK_FILE)).getroot()
        self.assertEqual(definition.find("t:Actions/t:Exec/t:Command", TASK_NS).text, windows_program)
        self.assertEqual(definition.find("t:Actions/t:Exec/t:Arguments", TASK_NS).text, "--push")
        self.assertEqual(definition.find("t:Triggers/t:CalendarTrigger/t:ScheduleByDay/t:DaysInterval", TASK_NS).text,
                         "1")
        self.assertEqual(definition.find("t:Settings/t:StartWhenAvailable", TASK_NS).text, "true")
        self.assertFalse(os.path.exists(self.push_task()), "a daily task made without being asked for")

    def report_in_a_terminal(self, windows_program, *args):
        """The report program started from Windows' command prompt in a terminal (tmux);
        the terminal's lines once the shell has printed the program's exit status."""
        # A server of its own for each terminal: one just told to stop may still hold the
        # socket of a shared name, and a new session there dies with it.
        server = "kelmiro-report-%d-%d" % (os.getpid(), next(TERMINALS))
        env = " ".join("%s='%s'" % (k, self.env[k]) for k in ("WINEPREFIX", "WINEDEBUG", "WINEDLLOVERRIDES",
                                                               "LANG", "USER"))
        # cmd passes the program's status on to the shell, which prints it after it.
        subprocess.run(["tmux", "-L", server, "new-session", "-d", "-x", "200", "-y", "30",
                        "env %s wine cmd /c '%s' %s; echo status $?; sleep 60" % (env, windows_program, " ".join(args))],
                       env=self.env, check=True, timeout=30)
        self.addCleanup(subprocess.run, ["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)

        def lines():
            screen = run("tmux", "-L", server, "capture-pane", "-p", env=self.env, timeout=30)
            shown = [line.rstrip() for line in screen.splitlines() if line.strip()]
            return shown if any(line.startswith("status ") for line in shown) else None

        shown = wait_for(lines, 60, "the report program's exit status in the terminal")
        subprocess.run(["tmux", "-L", server, "kill-server"], stderr=subprocess.DEVNULL)
        return shown

    def check_report_opens(self, program, page_path):
        """Without --no-open the page goes to the default browser through the shell: with
        no program for .html there is none, and the program says so (status 3); with .html
        given to Wine's browser bridge, as Windows gives it to the default browser, the
        page reaches the host's xdg-open (a stand-in that notes its argument)."""
        tools = os.path.join(self.tmp, "tools")
        os.makedirs(tools, exist_ok=True)
        opened = os.path.join(self.tmp, "opened.txt")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        saved_path = self.env["PATH"]
        self.env["PATH"] = tools + os.pathsep + saved_path
        try:
            status, out, err = self.report(program)
            self.assertEqual((status, out), (3, "보고서를 썼습니다: %s\n" % page_path))
            self.assertEqual(err, "kelmiro-report: 브라우저로 열지 못했습니다. 위 파일을 직접 열어 주세요.\n")
            self.assertEqual(self.wine(["wine", "reg", "add", "HKCR\\.html", "/ve", "/t", "REG_SZ", "/d", "htmlfile",
                                        "/f"]), 0)
            status, out, err = self.report(program)
            self.assertEqual((status, out, err), (0, "보고서를 썼습니다: %s\n" % page_path, ""))
            url = wait_for(lambda: os.path.exists(opened) and open(opened).read().strip(), 30, "the browser")
            self.assertTrue(url.startswith("file://"), url)
            self.assertEqual(os.path.realpath(urllib.parse.unquote(url[len("file://"):])),
                             os.path.realpath(self.drive_c(page_path)))
        finally:
            self.env["PATH"] = saved_path

    def install_malgun_gothic(self):
        """The stand-in font as Windows records an installed font: a file in the Windows
        Fonts folder and a value of the registry's Fonts key naming it."""
        fonts_dir = self.drive_c("C:\\windows\\Fonts")
        os.makedirs(fonts_dir, exist_ok=True)
        shutil.copyfile(MALGUN_STAND_IN, os.path.join(fonts_dir, "malgun.ttf"))
        self.assertEqual(self.wine(["wine", "reg", "add", "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts",
                                    "/v", "Malgun Gothic (TrueType)", "/t", "REG_SZ", "/d", "malgun.ttf", "/f"]), 0)

    def test_installer_then_the_zip_with_and_without_malgun_gothic(self):
        self.assertEqual(self.wine(["wine", SETUP, "/S", "/D=" + INSTALL_DIR], timeout=180), 0)
        installed = self.drive_c(INSTALL_DIR)
        for name in ("kelmiro.exe", "LICENSES.txt", "Uninstall.exe") + DLLS:
            self.assertTrue(os.path.isfile(os.path.join(installed, name)), name)
        self.assertTrue(os.path.isdir(os.path.join(installed, "assets", "fonts")))
        program = os.path.join(installed, "kelmiro.exe")
        self.assertEqual(pe_subsystem(program), 2, "a console program: Explorer would open a console window")
        shortcuts = self.start_menu_entries("켈미로.lnk")
        self.assertEqual(len(shortcuts), 1, "the Start menu entry")
        self.check_push_entries(installed)
        with open(os.path.join(installed, "LICENSES.txt"), encoding="utf-8") as f:
            notices = f.read()
        for needed in ("MIT License", "SDL2 ", "SDL2_ttf", "SDL2_image", "FreeType License", "SIL OPEN FONT LICENSE",
                       "libpq.dll", "PostgreSQL Global Development Group", "libssl-3-x64.dll", "Apache License"):
            self.assertIn(needed, notices)

        # Without Malgun Gothic the built-in font draws the menu.
        self.assertEqual(self.play_cleanly(program), set())
        self.check_rows(1)

        self.install_malgun_gothic()
        fonts = self.play_cleanly(program)
        self.assertEqual(fonts, {os.path.join(self.drive_c("C:\\windows\\Fonts"), "malgun.ttf")},
                         "Malgun Gothic was not opened")
        self.check_rows(2)
        self.check_installed_report(installed)

        # The zip is a folder that runs where it is unpacked (here one whose name has a
        # space), and writes to the same file.
        unpacked = self.drive_c("C:\\게임 폴더")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(unpacked)
        folders = os.listdir(unpacked)
        # The one folder is named as the zip itself (kelmiro-VERSION-win64).
        self.assertEqual(folders, [os.path.splitext(os.path.basename(ZIP))[0]])
        self.assertEqual(sorted(os.listdir(os.path.join(unpacked, folders[0]))),
                         sorted(("kelmiro.exe", "kelmiro-report.exe", "LICENSES.txt", "assets") + DLLS))
        unpacked_program = os.path.join(unpacked, folders[0], "kelmiro.exe")
        self.play_cleanly(unpacked_program)
        self.check_rows(3)
        # The zip's report program reads that file too.
        zip_page = "C:\\보고서 모음\\zip에서 만든 기록.html"
        status, out, err = self.report(os.path.join(unpacked, folders[0], "kelmiro-report.exe"), "--no-open",
                                       "--out", zip_page)
        self.assertEqual((status, out, err), (0, "보고서를 썼습니다: %s\n" % zip_page, ""))
        with open(self.drive_c(zip_page), encoding="utf-8") as f:
            self.assertEqual(page_rows(f.read()), csv_rows(self.read_rows()[0]))

        # Reading aloud turned on for the guest: Wine's speech has no voice that speaks, so
        # the game plays as before and says so once, however often it is asked to read
        # (each question, and R before and after the answer).
        settings = os.path.join(os.path.dirname(self.session_file()), "settings.txt")
        with open(settings, "wb") as f:
            f.write(b"sound=on\r\nvolume=2\r\nreading=on\r\nreading_speed=2\r\n")
        _, status, err = self.play_one_answer(unpacked_program, keys=("Return", "r", "Return", "r", "Escape"))
        self.assertEqual(status, 0, err)
        said = [line for line in err.splitlines() if line.startswith("reading aloud:")]
        self.assertEqual(len(said), 1, err)
        self.assertTrue(said[0].endswith("nothing is read aloud"), said)
        os.remove(settings)
        self.check_rows(4)

        # A torn piece of one of our rows at the end (a power cut mid-write) is cut off
        # before the next row, and said so.
        path = self.session_file()
        with open(path, "rb") as f:
            whole = f.read()
        with open(path, "ab") as f:
            f.write(GAME_KEY.encode() + b",stopped,2025-03-01T14:05:09,2025-03-01T14:0")
        _, status, err = self.play_one_answer(unpacked_program)
        self.assertEqual(status, 0, err)
        self.assertIn("session log: cut a torn row", err)
        with open(path, "rb") as f:
            self.assertTrue(f.read().startswith(whole))
        self.check_rows(5)

        # A session folder that cannot be made: the game goes on, says so on standard error,
        # and ends with status 1 since the row could not be written.
        folder = os.path.dirname(path)
        os.rename(folder, folder + ".away")
        with open(folder, "w") as f:
            f.write("a file where the folder should be")
        _, status, err = self.play_one_answer(unpacked_program, row_written=False)
        self.assertEqual(status, 1, err)
        self.assertIn("session log: cannot create the folder of", err)
        self.assertIn("kelmiro: 1 session row", err)

        # From a terminal the banner and these reports reach the console the game was
        # started from, the banner in Korean.
        shown = self.one_answer_in_a_terminal(unpacked_program)
        self.assertEqual(shown[:5], ["=" * 60, "Kelmiro", "물건값을 더하고 거스름돈이 얼마인지 골라 보세요.", "=" * 60,
                                     "현재 플랫폼: Windows"])
        self.assertTrue(any(line.startswith("session log: cannot create the folder of") for line in shown), shown)
        self.assertTrue(any(line.startswith("kelmiro: 1 session row") for line in shown), shown)
        os.remove(folder)
        os.rename(folder + ".away", folder)
        self.check_rows(5)

        # The uninstaller takes the program away and leaves the players' sessions.
        self.assertEqual(self.wine(["wine", os.path.join(installed, "Uninstall.exe"), "/S", "_?=" + INSTALL_DIR],
                                   timeout=120), 0)
        self.assertFalse(os.path.exists(program))
        self.assertFalse(os.path.exists(os.path.join(installed, "kelmiro-report.exe")))
        self.assertEqual(self.start_menu_entries("*.lnk"), [], "Start menu entries left behind")
        self.assertEqual(self.desktop_entries(PUSH_ENTRY), [], "desktop entry left behind")
        self.assertFalse(os.path.exists(os.path.join(installed, PUSH_TASK_FILE)))
        self.check_rows(5)

        # Asked for, the daily task is made for the account that installs; the uninstaller
        # takes it away.
        self.assertEqual(self.wine(["wine", SETUP, "/S", "/PUSHDAILY", "/D=" + INSTALL_DIR], timeout=180), 0)
        self.assertTrue(os.path.isfile(self.push_task()), "no daily task after /PUSHDAILY")
        self.assertEqual(self.wine(["wine", os.path.join(installed, "Uninstall.exe"), "/S", "_?=" + INSTALL_DIR],
                                   timeout=120), 0)
        self.assertFalse(os.path.exists(self.push_task()), "the daily task left behind")


if __name__ == "__main__":
    SETUP, ZIP = windows_packages(__doc__)
    unittest.main(verbosity=2)
