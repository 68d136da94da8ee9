#!/usr/bin/env python3
"""The Windows kelmiro-report.exe under Wine pushing to a real PostgreSQL 15 that this test
starts on 127.0.0.1: the centre made and the devices added by the Linux program, as
tests/report/test_centre.py does; the Windows device's password kept by --keep-password
with DPAPI in the Wine prefix and found there by the push; then two Linux pushers and the
Windows one at the same moment, with exact counts read back with psql.

    test_centre_push.py <kelmiro-report.exe> <wine_run.sh> <Linux kelmiro-report>

Exits 77 (skipped) where PostgreSQL 15, root, Wine or the Linux build is missing, unless under CI.
"""
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support"))
sys.path.insert(0, str(HERE.parent / "report"))
import throwaway_postgres  # noqa: E402
import test_centre  # noqa: E402
from needs import unavailable  # noqa: E402
from test_centre import add_device, added, answer_row, data_lines, session_row  # noqa: E402

WINDOWS_PROGRAM = WINE_RUN = None


class Centre(throwaway_postgres.Server):
    """The throwaway server as test_centre's devices reach it."""

    def owner(self, db):
        return f"host={self.sockets} port={self.port} dbname={db} user=postgres"

    def tcp(self, db, user):
        return f"host=127.0.0.1 port={self.port} dbname={db} user={user}"


def windows_path(path):
    return "Z:" + str(path).replace("/", "\\")


def kept_files(port=None, db=None, user=None):
    """The DPAPI files of the Wine prefix's %APPDATA%, where --keep-password keeps them;
    with a target, only its own (named by the SHA-256 of its four fields, each ended by a
    NUL), since other suites keep theirs there at the same time."""
    prefix = os.environ.get("KELMIRO_WINEPREFIX") or str(Path(WINE_RUN).resolve().parents[2] / "build-windows" /
                                                         "wine-prefix")
    name = "*.dpapi"
    if user is not None:
        target = "".join(field + "\0" for field in ("127.0.0.1", str(port), db, user))
        name = hashlib.sha256(target.encode()).hexdigest() + ".dpapi"
    return set(glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "Kelmiro", "centre",
                                      name)))


class WindowsPusher:
    """A device whose pushes run kelmiro-report.exe under Wine: no password file anywhere
    in its environment, so the only password it has is the one kept with DPAPI."""

    def __init__(self, device):
        self.device = device
        self.conninfo = device.server.tcp(device.db, device.role)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}

    def run(self, *args, typed=None):
        return subprocess.run([WINE_RUN, WINDOWS_PROGRAM, *args], input=typed, capture_output=True, text=True,
                              timeout=300, env=self.env)

    def keep_password(self, password):
        return self.run("--keep-password", self.conninfo, typed=password + "\n")

    def kept_files(self):
        """This device's own DPAPI file, once kept."""
        return kept_files(self.device.server.port, self.device.db, self.device.role)

    def push(self):
        return self.run("--push", self.conninfo, "--folder", windows_path(self.device.dir))


class WindowsCentrePush(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="kelmiro-wine-centre-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.server = Centre()
        cls.addClassCleanup(cls.server.stop)
        cls.server.start()
        cls.count = 0
        cls.pushers = []
        cls.addClassCleanup(cls.remove_kept_files)

    @classmethod
    def remove_kept_files(cls):
        for pusher in cls.pushers:
            for path in pusher.kept_files():
                os.remove(path)

    def setUp(self):
        WindowsCentrePush.count += 1
        self.db = f"wine_centre{WindowsCentrePush.count}"
        self.work = self.root / self.db
        self.work.mkdir()
        self.server.sql(f"CREATE DATABASE {self.db}")
        test_centre.program("--init-centre", self.server.owner(self.db))

    def count_rows(self, table, where="true"):
        return int(self.server.sql(f"SELECT count(*) FROM kelmiro.{table} WHERE {where}", self.db))

    def held_lines(self, table, device, pid):
        out = self.server.sql(f"SELECT encode(line, 'hex') FROM kelmiro.{table} t JOIN kelmiro.device d "
                              f"ON d.uuid = t.device WHERE d.role_name = '{device.role}' AND t.player_id = {pid} "
                              f"ORDER BY line_no, occurrence", self.db)
        return [bytes.fromhex(h) for h in out.split()]

    def windows_device(self, label):
        device = add_device(self.server, self.db, self.work, label)
        password = device.pgpass.read_text().strip().split(":")[-1]
        device.pgpass.unlink()
        pusher = WindowsPusher(device)
        WindowsCentrePush.pushers.append(pusher)
        return device, pusher, password

    def test_the_windows_push_logs_in_with_the_password_kept_by_dpapi(self):
        device, pusher, password = self.windows_device("wine-office")
        device.add_player(1, "김영희")
        device.add_player(2, "Park  Minsu")
        device.append(1, [session_row(d) for d in range(1, 8)])
        device.append(1, [answer_row(d, 0, q, 1000 + q) for d in range(1, 8) for q in range(1, 4)], "answers")
        device.append(2, [session_row(3), session_row(3)])
        device.append(0, [session_row(9, 30)])

        unkept = pusher.push()
        self.assertEqual(unkept.returncode, 4, unkept.stdout)
        self.assertIn("기관 서버에 연결할 수 없습니다", unkept.stderr)
        wrong = pusher.keep_password(password + "x")
        self.assertEqual(wrong.returncode, 4, wrong.stdout)
        self.assertIn("password authentication failed", wrong.stderr)
        self.assertEqual(pusher.kept_files(), set())

        kept = pusher.keep_password(password)
        self.assertEqual(kept.returncode, 0, kept.stderr)
        self.assertIn(f"사용자 {device.role}, 서버 127.0.0.1:{self.server.port}의 데이터베이스 {self.db}", kept.stdout)
        self.assertIn("Kelmiro\\centre", kept.stdout)
        self.assertNotIn(password, kept.stdout + kept.stderr)
        [sealed] = pusher.kept_files()
        self.assertNotIn(password.encode(), Path(sealed).read_bytes())

        pushed = pusher.push()
        self.assertEqual(pushed.returncode, 0, pushed.stderr)
        self.assertEqual(added(pushed.stdout), (10, 21))
        self.assertIn("김영희: 새 세션 기록 7줄, 새 답 기록 21줄", pushed.stdout)
        for table, pid, kind in (("session", 1, "sessions"), ("answer", 1, "answers"), ("session", 2, "sessions"),
                                 ("session", 0, "sessions")):
            self.assertEqual(self.held_lines(table, device, pid), data_lines(device.file(pid, kind)), (table, pid))
        self.assertEqual(self.server.sql("SELECT name FROM kelmiro.resident ORDER BY id", self.db).split("\n")[:2],
                         ["김영희", "Park Minsu"])
        again = pusher.push()
        self.assertEqual(added(again.stdout), (0, 0), again.stderr)

    def test_two_linux_pushers_and_a_windows_one_at_once_give_exact_counts(self):
        linux = [add_device(self.server, self.db, self.work, f"linux{i}") for i in range(2)]
        device, pusher, password = self.windows_device("wine-hall")
        self.assertEqual(pusher.keep_password(password).returncode, 0)
        for i, d in enumerate(linux + [device]):
            d.add_player(1, "정수빈")
            d.add_player(2, f"손님{i}")
            d.append(1, [session_row(1 + n % 28, n % 40) for n in range(2000 + i)])
            d.append(2, [session_row(1 + n % 28, n % 40) for n in range(500)])
            d.append(1, [answer_row(1 + n % 28, n % 40, n % 5, n) for n in range(10000)], "answers")
            d.append(0, [session_row(1 + n % 28, n % 40) for n in range(10)])
        results = {}
        pushes = [(d.dir.name, d.push) for d in linux] + [(device.dir.name, pusher.push)]
        threads = [threading.Thread(target=lambda name=name, push=push: results.__setitem__(name, push()))
                   for name, push in pushes]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for name, result in results.items():
            self.assertEqual(result.returncode, 0, (name, result.stderr))
        self.assertEqual({name: added(r.stdout) for name, r in results.items()},
                         {"device-linux0": (2510, 10000), "device-linux1": (2511, 10000),
                          "device-wine-hall": (2512, 10000)})
        self.assertEqual(self.count_rows("session"), 2510 + 2511 + 2512)
        self.assertEqual(self.count_rows("answer"), 30000)
        self.assertEqual(self.held_lines("session", device, 1), data_lines(device.file(1)))
        self.assertEqual(self.count_rows("resident", "name = '정수빈'"), 1)
        self.assertEqual(self.count_rows("device_player"), 3 * 3)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    WINDOWS_PROGRAM, WINE_RUN, test_centre.PROGRAM = sys.argv.pop(1), sys.argv.pop(1), sys.argv.pop(1)
    throwaway_postgres.require()
    if shutil.which("wine") is None:
        unavailable("Wine", "Debian package wine64")
    if not os.access(test_centre.PROGRAM, os.X_OK):
        unavailable("the Linux kelmiro-report, to make the centre", "build the desktop build into build/ first")
    unittest.main(verbosity=2)
