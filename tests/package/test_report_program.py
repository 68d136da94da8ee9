#!/usr/bin/env python3
"""The report program of the desktop .deb, run from a `dpkg -x` tree: it finds the
session file in the player's data folder as the installed game writes it, writes one
page that needs no other file and no network, and hands that page to xdg-open (here a
stand-in on PATH that notes what it was given); its own desktop entry is valid. With
players (a list file and one folder per player beside the guest's file), --player picks
one player's file, and a missing or unknown player is said in Korean with status 2. The
"기관으로 보내기" entry, run as a menu runs it, pushes to the kept centre, shows what the
push said and waits for Enter.

    test_report_program.py <package.deb>
"""
import csv
import io
import os
import shlex
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import desktop_entry, report_page_data, temp_folder, unpack_deb  # noqa: E402

DEB = None
GAME_KEY = "norvik_39_kelmiro"  # Game::SESSION_NAME
SESSION_FILE = GAME_KEY + "_sessions.csv"
ROWS = [
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score",
    GAME_KEY + ",completed,2026-03-01T14:05:09,2026-03-01T14:31:47,1598,ko,0,87,13,0,0,87",
    GAME_KEY + ",stopped,2026-03-02T09:00:00,2026-03-02T09:03:10,190,ko,0,4,2,0,0,4",
    "other_game,stopped,2026-03-02T09:00:00,2026-03-02T09:03:10,190,ko,0,4,2,0,0,4",
]


def write_players(logs, players):
    """The players' list as the game writes it (UTF-8, CR LF, id,name) and each player's
    session file in players/<id>; players maps (id, name) to that player's rows."""
    folder = os.path.join(logs, "players")
    os.makedirs(folder)
    listing = io.StringIO()
    writer = csv.writer(listing, lineterminator="\r\n")
    writer.writerow(["id", "name"])
    for (player_id, name), rows in players.items():
        writer.writerow([player_id, name])
        os.makedirs(os.path.join(folder, str(player_id)))
        with open(os.path.join(folder, str(player_id), SESSION_FILE), "w", newline="", encoding="utf-8") as f:
            f.write("".join(r + "\r\n" for r in [ROWS[0]] + rows))
    with open(os.path.join(folder, "players.csv"), "w", newline="", encoding="utf-8") as f:
        f.write(listing.getvalue())


def page_players(data):
    """Each player's name and the start times of their rows, from a page of several players."""
    return [(p["name"], [r[0] for r in page_rows(p["records"])]) for p in data["players"]]


def page_rows(data):
    """The rows of the page's columns, each status in place of its index."""
    rows = [list(r) for r in zip(*data["columns"])]
    for r in rows:
        r[2] = data["statuses"][r[2]]
    return rows


class ReportProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = temp_folder(cls, "kelmiro_report_")
        cls.root = unpack_deb(DEB, cls.tmp)
        cls.program = os.path.join(cls.root, "usr", "games", "kelmiro-report")

    def account(self, name):
        """A home and data folder of their own, and a PATH whose xdg-open notes its arguments."""
        home = os.path.join(self.tmp, name)
        data = os.path.join(home, "data")
        tools = os.path.join(home, "bin")
        os.makedirs(tools)
        opened = os.path.join(home, "opened.txt")
        with open(os.path.join(tools, "xdg-open"), "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
        os.chmod(os.path.join(tools, "xdg-open"), 0o755)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=data, PATH=tools + os.pathsep + os.environ["PATH"])
        return home, data, env, opened

    def test_reads_the_players_file_writes_a_standalone_page_and_opens_it(self):
        home, data, env, opened = self.account("player")
        logs = os.path.join(data, "kelmiro", "session_logs")
        os.makedirs(logs)
        with open(os.path.join(logs, SESSION_FILE), "w", newline="") as f:
            f.write("".join(r + "\r\n" for r in ROWS))
        result = subprocess.run([self.program], env=env, capture_output=True, text=True, cwd=home, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        page_path = os.path.join(data, "kelmiro", "kelmiro_report.html")
        self.assertEqual(result.stdout, "보고서를 썼습니다: %s\n" % page_path)
        with open(opened) as f:
            self.assertEqual(f.read().splitlines(), [page_path])

        with open(page_path, encoding="utf-8") as f:
            page = f.read()
        records = report_page_data(page)
        self.assertEqual([r[:3] for r in page_rows(records)],
                         [[20260301140509, 20260301143147, "completed"],
                          [20260302090000, 20260302090310, "stopped"]])
        self.assertEqual(records["unreadable"], 1)
        # Self-contained: no file, script, style or picture comes from anywhere else.
        self.assertNotRegex(page, r'<(script|link|img|iframe)[^>]*\s(src|href)=')
        self.assertNotIn("http://", page.replace("http://www.w3.org/2000/svg", ""))
        self.assertNotIn("https://", page)

    def test_a_named_file_without_opening_and_a_missing_file(self):
        home, _data, env, opened = self.account("caregiver")
        source = os.path.join(home, "copy.csv")
        with open(source, "w", newline="") as f:
            f.write("".join(r + "\r\n" for r in ROWS[:2]))
        out = os.path.join(home, "out", "report.html")
        result = subprocess.run([self.program, "--no-open", "--out", out, source], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout), (0, "보고서를 썼습니다: %s\n" % out), result.stderr)
        with open(out, encoding="utf-8") as f:
            self.assertEqual(len(page_rows(report_page_data(f.read()))), 1)
        self.assertFalse(os.path.exists(opened))

        missing = os.path.join(home, "nothing.csv")
        result = subprocess.run([self.program, "--no-open", "--out", out, missing], env=env,
                                capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(missing, result.stderr)
        with open(out, encoding="utf-8") as f:
            self.assertEqual(page_rows(report_page_data(f.read())), [])

        result = subprocess.run([self.program, "--bogus"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 2)

    def test_one_player_by_name_and_the_players_that_are_not_there(self):
        home, data, env, opened = self.account("family")
        logs = os.path.join(data, "kelmiro", "session_logs")
        os.makedirs(logs)
        with open(os.path.join(logs, SESSION_FILE), "w", newline="") as f:  # the guest's
            f.write("".join(r + "\r\n" for r in ROWS[:2]))
        grandma = GAME_KEY + ",stopped,2026-04-01T10:00:00,2026-04-01T10:05:00,300,ko,0,23,2,0,0,23"
        grandpa = GAME_KEY + ",completed,2026-04-02T11:00:00,2026-04-02T11:30:00,1800,ko,0,90,10,0,0,90"
        write_players(logs, {(1, "김영희"): [grandma], (2, "Park Minsu"): [grandpa, grandpa]})
        out = os.path.join(home, "player.html")
        guest = [20260301140509]
        # Without --player every player, in the list's order, then the guest; the name as
        # typed may differ from the list in Latin letters' case and in spaces.
        for args, shown in (([], [("김영희", [20260401100000]), ("Park Minsu", [20260402110000] * 2), ("손님", guest)]),
                            (["--player", "김영희"], [("김영희", [20260401100000])]),
                            (["--player", "  park   MINSU "], [("Park Minsu", [20260402110000] * 2)]),
                            (["--player", "손님"], [("손님", guest)])):
            with self.subTest(args=args):
                result = subprocess.run([self.program, "--no-open", "--now", "2026-04-03T12:00:00", "--out", out]
                                        + args, env=env, capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout), (0, "보고서를 썼습니다: %s\n" % out),
                                 result.stderr)
                self.assertEqual(result.stderr, "")
                with open(out, encoding="utf-8") as f:
                    data = report_page_data(f.read())
                self.assertEqual(page_players(data), shown)
                self.assertEqual({p["records"]["now"] for p in data["players"]}, {"2026-04-03T12:00:00"})
        self.assertFalse(os.path.exists(opened))
        os.remove(out)

        for args, said in ((["--player", "이순신"], "이 이름의 사용자가 없습니다: 이순신 (있는 사용자: 김영희, Park Minsu)"),
                           (["--player", "   "], "kelmiro-report: --player 뒤에 사용자 이름을 주세요 (있는 사용자: 김영희, Park Minsu)"),
                           (["--player", "김영희", os.path.join(logs, SESSION_FILE)], "사용법: kelmiro-report"),
                           (["--player"], "사용법: kelmiro-report")):
            with self.subTest(args=args):
                result = subprocess.run([self.program, "--no-open", "--out", out] + args, env=env,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout), (2, ""))
                self.assertIn(said, result.stderr)
                self.assertFalse(os.path.exists(out), "a page was written")

        # A computer where nobody set up a player has none to pick.
        _home, _data, lonely, _opened = self.account("alone")
        result = subprocess.run([self.program, "--no-open", "--player", "김영희"], env=lonely, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn("kelmiro-report: 사용자가 아직 없습니다.", result.stderr)

    def test_desktop_entry_starts_the_report_program(self):
        path = os.path.join(self.root, "usr", "share", "applications", "kelmiro-report.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        section = desktop_entry(path)
        self.assertEqual(section["Name[ko]"], "켈미로 기록")
        self.assertEqual(section["Exec"], "/usr/games/kelmiro-report")
        self.assertTrue(os.access(self.program, os.X_OK))

    def test_send_to_the_centre_entry_shows_the_push_and_waits_for_enter(self):
        path = os.path.join(self.root, "usr", "share", "applications", "kelmiro-push.desktop")
        result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        section = desktop_entry(path)
        self.assertEqual(section["Name[ko]"], "기관으로 보내기")
        self.assertEqual(section["Terminal"], "true")
        # The entry's command as a menu would run it (its quoting is the shell's), with the
        # unpacked program in place of the installed one.
        command = shlex.split(section["Exec"])
        self.assertIn("/usr/games/kelmiro-report --push;", command[-1])
        command[-1] = command[-1].replace("/usr/games/kelmiro-report", self.program)

        # A centre kept whose server is away: what the push says is shown, then the window waits.
        _home, data, env, _opened = self.account("centre")
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        kept = subprocess.run([self.program, "--centre", f"host=127.0.0.1 port={port} dbname=kelmiro connect_timeout=5"],
                              env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(kept.returncode, 0, kept.stderr)
        self.assertTrue(os.path.isfile(os.path.join(data, "kelmiro", "kelmiro_centre.txt")))
        entry = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True)
        try:
            shown = []
            while not shown or "Enter" not in shown[-1]:
                line = entry.stdout.readline()
                self.assertNotEqual(line, "", "the entry ended before its prompt: %r" % shown)
                shown.append(line.rstrip("\n"))
            self.assertIsNone(entry.poll(), "the window closed without waiting")
            self.assertTrue(any("기관 서버에 연결할 수 없습니다" in line for line in shown), shown)
            entry.stdin.write("\n")
            entry.stdin.close()
            self.assertEqual(entry.wait(10), 0)
        finally:
            if entry.poll() is None:
                entry.kill()
                entry.wait()
            entry.stdout.close()


if __name__ == "__main__":
    DEB = sys.argv.pop(1)
    unittest.main()
