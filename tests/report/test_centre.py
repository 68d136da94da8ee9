"""kelmiro-report's centre commands against a real PostgreSQL 15 that the test starts
itself (initdb and pg_ctl in a temporary folder, a random port on 127.0.0.1, stopped by
its pid at the end whatever happened): pushes of devices' real files, read back with
psql and Python's hashlib; the rights of a device's role; the centre's report against the
report of the same rows in merged local files; tablets' ZIPs pushed with --import, those
that the page itself made (page_zips/, from tests/web/players.test.mjs) among them.

    KELMIRO_REPORT_PROGRAM=build/bin/kelmiro-report python3 tests/report/test_centre.py
"""
import hashlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import uuid
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parent / "support"))
from fixtures import ANSWER_HEADER, HEADER, KEY  # noqa: E402
from helpers import wait_for  # noqa: E402

PROGRAM = os.environ.get("KELMIRO_REPORT_PROGRAM", str(HERE.parents[1] / "build" / "bin" / "kelmiro-report"))
PG_BIN = Path(os.environ.get("KELMIRO_PG_BIN", "/usr/lib/postgresql/15/bin"))
CRLF = "\r\n"
PAGE_ZIPS = HERE / "page_zips"
NOW = "2026-12-18T12:00:00"


def as_server_user(args):
    """PostgreSQL refuses to run as root: as root, the server's tools run as nobody."""
    return ["runuser", "-u", "nobody", "--", *args] if os.geteuid() == 0 else list(args)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """A throwaway server: superuser postgres over its socket (trust), everyone else over
    TCP with a SCRAM password."""

    def __init__(self, folder, ssl_files=None, durable=False):
        self.folder = Path(folder)
        self.data = self.folder / "data"
        self.sock = self.folder / "sock"
        self.port = free_port()
        self.pid = None
        self.ssl_files = ssl_files
        self.durable = durable  # fsync as a real server does; the tests go without

    def start(self):
        # nobody must reach the folders from the top of the temporary folder down.
        for folder in (self.folder.parent, self.folder):
            os.chmod(folder, 0o755)
        self.sock.mkdir()
        self.data.mkdir()
        if os.geteuid() == 0:
            shutil.chown(self.sock, "nobody")
            shutil.chown(self.data, "nobody")
        subprocess.run(as_server_user([str(PG_BIN / "initdb"), "-D", str(self.data), "-U", "postgres", "-E", "UTF8",
                                       "--locale=C", "--auth-local=trust", "--auth-host=scram-sha-256"]),
                       check=True, capture_output=True, timeout=120, cwd=self.folder)
        options = f"-k {self.sock} -c listen_addresses=127.0.0.1 -p {self.port}"
        if not self.durable:
            options += " -c fsync=off"
        if self.ssl_files:
            for name, source in self.ssl_files.items():
                shutil.copy(source, self.data / name)
                os.chmod(self.data / name, 0o600)
                if os.geteuid() == 0:
                    shutil.chown(self.data / name, "nobody")
            options += " -c ssl=on -c ssl_cert_file=server.crt -c ssl_key_file=server.key"
        subprocess.run(as_server_user([str(PG_BIN / "pg_ctl"), "-D", str(self.data), "-l",
                                       str(self.data / "server.log"), "-o", options, "-w", "-t", "60", "start"]),
                       check=True, capture_output=True, timeout=90, cwd=self.folder)
        self.pid = int((self.data / "postmaster.pid").read_text().split("\n")[0])

    def stop(self):
        """By its pid: a fast shutdown, then SIGKILL if it lingers."""
        if not self.pid:
            return
        for sig, seconds in ((signal.SIGINT, 20), (signal.SIGKILL, 10)):
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                return
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline:
                try:
                    os.kill(self.pid, 0)
                except ProcessLookupError:
                    return
                time.sleep(0.05)

    def psql(self, db, sql, user="postgres", env=None, check=True):
        """psql's unaligned output; over TCP for anyone but the superuser."""
        host = str(self.sock) if user == "postgres" else "127.0.0.1"
        result = subprocess.run(["psql", "-X", "-A", "-t", "-q", "-v", "ON_ERROR_STOP=1", "-h", host, "-p",
                                 str(self.port), "-U", user, "-d", db, "-c", sql],
                                capture_output=True, text=True, timeout=60, env=env or os.environ)
        if check and result.returncode != 0:
            raise AssertionError(f"psql failed: {result.stderr}")
        return result

    def owner(self, db):
        return f"host={self.sock} port={self.port} dbname={db} user=postgres"

    def tcp(self, db, user):
        return f"host=127.0.0.1 port={self.port} dbname={db} user={user}"


def program(*args, env=None, check=True):
    result = subprocess.run([PROGRAM, *args], capture_output=True, text=True, timeout=300, env=env)
    if check and result.returncode != 0:
        raise AssertionError(f"kelmiro-report {args[0]} failed ({result.returncode}): {result.stderr}")
    return result


def session_row(day, minute=0, correct=60):
    start = f"2026-11-{day:02d}T10:{minute:02d}:00"
    return f"{KEY},completed,{start},2026-11-{day:02d}T10:{minute + 20:02d}:00,1200,ko,20,{correct},{100 - correct},0,0,{correct}"


def answer_row(day, minute, question, ms):
    return f"2026-11-{day:02d}T10:{minute:02d}:00,1,{question},1,3200,5000,1800,1800,1,{ms},mouse,0"


class Device:
    """One device: its own session folder with players and files, its role's password
    in a .pgpass of its own (0600), as a pushing account keeps it, and a data folder of
    its own for the kept connection string."""

    def __init__(self, folder, server, db, role, password):
        self.dir = Path(folder)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.server, self.db, self.role = server, db, role
        self.pgpass = self.dir.parent / (self.dir.name + ".pgpass")
        self.pgpass.write_text(f"127.0.0.1:{server.port}:{db}:{role}:{password}\n")
        os.chmod(self.pgpass, 0o600)
        self.data = self.dir.parent / (self.dir.name + ".data")
        self.env = dict(os.environ, PGPASSFILE=str(self.pgpass), XDG_DATA_HOME=str(self.data))
        self.players = []

    def add_player(self, pid, name):
        self.players.append((pid, name))
        (self.dir / "players" / str(pid)).mkdir(parents=True, exist_ok=True)
        lines = ["id,name"] + [f"{i},{n}" for i, n in self.players]
        (self.dir / "players" / "players.csv").write_bytes((CRLF.join(lines) + CRLF).encode())

    def file(self, pid, kind="sessions"):
        folder = self.dir if pid == 0 else self.dir / "players" / str(pid)
        return folder / f"{KEY}_{kind}.csv"

    def append(self, pid, lines, kind="sessions", raw=b""):
        path = self.file(pid, kind)
        new = not path.exists()
        with open(path, "ab") as out:
            if new:
                out.write(((HEADER if kind == "sessions" else ANSWER_HEADER) + CRLF).encode())
            out.write("".join(line + CRLF for line in lines).encode() + raw)

    def push(self, check=True, user=None):
        return program("--push", self.server.tcp(self.db, user or self.role), "--folder", str(self.dir),
                       env=self.env, check=check)

    def push_to_kept(self, check=True):
        """As the timer and the menu entry push: no connection string, the kept one."""
        return program("--push", "--folder", str(self.dir), env=self.env, check=check)

    def setting(self):
        return self.data / "kelmiro" / "kelmiro_centre.txt"

    def make_zip(self, path):
        """The folder as a tablet's page lays it out in its ZIP for the centre: every file
        under its path, stored, the device's UUID among them."""
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
            for file in sorted(p for p in self.dir.rglob("*") if p.is_file()):
                z.write(file, file.relative_to(self.dir).as_posix())
        return path

    def import_zip(self, path, check=True):
        return program("--import", str(path), "--push", self.server.tcp(self.db, self.role), env=self.env, check=check)


def add_device(server, db, work, label, kind="pc"):
    """A device added to the centre by the program, as its printed role and password."""
    out = program("--add-device", server.owner(db), label, kind).stdout
    role = re.search(r"역할: (\S+)", out).group(1)
    password = re.search(r"암호: (\S+)", out).group(1)
    assert f"{role}:{password}" in out, out  # the .pgpass line it prints
    return Device(Path(work) / f"device-{label}", server, db, role, password)


def added(output):
    """The totals that a push printed: (new session rows, new answer rows)."""
    found = re.search(r"모두 새 세션 기록 (\d+)줄, 새 답 기록 (\d+)줄", output)
    assert found, output
    return int(found.group(1)), int(found.group(2))


def data_lines(path):
    """The file's complete lines after its header, each with its CR LF, as bytes."""
    raw = path.read_bytes()
    lines = raw.split(b"\r\n")
    return [line + b"\r\n" for line in lines[1:-1] if line]


def zip_lines(z, name):
    """An entry's complete lines after its header, each with its CR LF, as bytes."""
    lines = z.read(name).split(b"\r\n")
    return [line + b"\r\n" for line in lines[1:-1] if line]


def zip_rows(path):
    """How many session rows and answer rows a tablet's ZIP holds."""
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        return tuple(sum(len(zip_lines(z, n)) for n in names if n.endswith(f"_{kind}.csv"))
                     for kind in ("sessions", "answers"))


class CentreTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = Path(tempfile.mkdtemp(prefix="kelmiro-centre-"))
        cls.addClassCleanup(shutil.rmtree, cls.root, ignore_errors=True)
        cls.server = Server(cls.root / "server")
        (cls.root / "server").mkdir()
        cls.addClassCleanup(cls.server.stop)
        cls.server.start()
        cls.count = 0

    def setUp(self):
        # A database of its own per test, made as a centre by the program.
        CentreTest.count += 1
        self.db = f"centre{CentreTest.count}"
        self.work = self.root / self.db
        self.work.mkdir()
        self.server.psql("postgres", f"CREATE DATABASE {self.db}")
        made = program("--init-centre", self.server.owner(self.db))
        self.assertIn("기관 스키마 kelmiro를 만들었습니다", made.stdout)

    def device(self, label, kind="pc"):
        return add_device(self.server, self.db, self.work, label, kind)

    def count_rows(self, table, where="true"):
        return int(self.server.psql(self.db, f"SELECT count(*) FROM kelmiro.{table} WHERE {where}").stdout)

    def held_lines(self, table, device, pid):
        out = self.server.psql(self.db, f"SELECT encode(line, 'hex') FROM kelmiro.{table} t JOIN kelmiro.device d "
                                        f"ON d.uuid = t.device WHERE d.role_name = '{device.role}' AND "
                                        f"t.player_id = {pid} ORDER BY line_no, occurrence").stdout
        return [bytes.fromhex(h) for h in out.split()]

    def test_repeated_push_adds_nothing_and_a_week_away_adds_the_difference(self):
        pc = self.device("office")
        pc.add_player(1, "김영희")
        pc.append(1, [session_row(d) for d in range(1, 11)])
        pc.append(1, [answer_row(d, 0, q, 2000 + q) for d in range(1, 11) for q in range(1, 4)], "answers")
        pc.append(0, [session_row(1, 30)])
        before = {p: p.read_bytes() for p in pc.dir.rglob("*.csv")}
        first = pc.push()
        self.assertEqual(added(first.stdout), (11, 30))
        self.assertIn("김영희: 새 세션 기록 10줄, 새 답 기록 30줄", first.stdout)
        self.assertEqual(self.held_lines("session", pc, 1), data_lines(pc.file(1)))
        self.assertEqual(self.held_lines("answer", pc, 1), data_lines(pc.file(1, "answers")))
        self.assertEqual(self.held_lines("session", pc, 0), data_lines(pc.file(0)))
        # The rows went in in the order of the key, so that the key's index grows at one end.
        stored = [r.split("|") for r in self.server.psql(
            self.db, "SELECT player_id, encode(row_sha256, 'hex'), occurrence FROM kelmiro.answer ORDER BY ctid").stdout.split()]
        self.assertEqual(stored, sorted(stored, key=lambda r: (int(r[0]), r[1], int(r[2]))))
        self.assertEqual(added(pc.push().stdout), (0, 0))
        # A week away: seven days of play, then one push brings those and no more.
        pc.append(1, [session_row(d) for d in range(11, 18)])
        pc.append(1, [answer_row(d, 0, 1, 3000) for d in range(11, 18)], "answers")
        self.assertEqual(added(pc.push().stdout), (7, 7))
        self.assertEqual(self.count_rows("session"), 18)
        self.assertEqual(self.count_rows("answer"), 37)
        self.assertEqual(self.held_lines("session", pc, 1), data_lines(pc.file(1)))
        # Nothing local was changed: the players' files are as they were, grown only by us.
        for path, old in before.items():
            self.assertTrue(path.read_bytes().startswith(old), path)
        self.assertTrue((pc.dir / "kelmiro_centre_device.txt").exists())

    def test_a_file_put_back_from_elsewhere_adds_only_its_new_rows(self):
        pc = self.device("restored")
        pc.add_player(2, "윤서연")
        rows = [session_row(d) for d in range(1, 6)]
        pc.append(2, rows)
        self.assertEqual(added(pc.push().stdout), (5, 0))
        # The same rows behind one the centre never saw: the file no longer grows at its end.
        pc.file(2).unlink()
        pc.append(2, [session_row(28, 50)] + rows)
        self.assertEqual(added(pc.push().stdout), (1, 0))
        self.assertEqual(sorted(self.held_lines("session", pc, 2)), sorted(data_lines(pc.file(2))))
        self.assertEqual(added(pc.push().stdout), (0, 0))
        # Another file put back: the line the centre holds last is still where it was, but a
        # row after it is one the centre holds, and two before it are new. The push is made
        # again comparing every row: the new rows go, nothing is held twice.
        pc.add_player(3, "한지민")
        a, b, c, x, y = (session_row(d) for d in range(1, 6))
        pc.append(3, [a, b, c])
        self.assertEqual(added(pc.push().stdout), (3, 0))
        pc.file(3).unlink()
        pc.append(3, [x, y, c, a])
        self.assertEqual(added(pc.push().stdout), (2, 0))
        self.assertEqual(sorted(self.held_lines("session", pc, 3)), sorted((r + CRLF).encode() for r in (a, b, c, x, y)))

    def test_identical_lines_are_all_kept_and_a_torn_tail_waits(self):
        pc = self.device("hall")
        pc.add_player(3, "Park  Minsu")
        same = session_row(5)
        pc.append(3, [same, same, same, session_row(6)], raw=session_row(7).encode()[:40])
        out = pc.push()
        self.assertEqual(added(out.stdout), (4, 0))
        self.assertIn("다음에 보냅니다", out.stdout)
        rows = self.server.psql(self.db, "SELECT encode(row_sha256, 'hex'), occurrence, encode(line, 'hex') "
                                         "FROM kelmiro.session ORDER BY line_no").stdout.split()
        keys = [tuple(r.split("|")) for r in rows]
        want = [(hashlib.sha256((same + CRLF).encode()).hexdigest(), str(n), (same + CRLF).encode().hex())
                for n in range(3)]
        self.assertEqual(keys[:3], want)
        self.assertEqual(keys[3][1], "0")
        # The rest of the torn line arrives: the next push brings it, whole.
        with open(pc.file(3), "ab") as out_file:
            out_file.write(session_row(7).encode()[40:] + CRLF.encode())
        self.assertEqual(added(pc.push().stdout), (1, 0))
        self.assertEqual(self.held_lines("session", pc, 3), data_lines(pc.file(3)))

    def test_a_push_killed_midway_commits_nothing_and_the_next_brings_all(self):
        pc = self.device("busy")
        pc.add_player(1, "이순자")
        pc.append(1, [session_row(1 + i % 28, i % 30) for i in range(20000)])
        pc.append(1, [answer_row(1 + i % 28, i % 30, i % 5, 1000 + i) for i in range(300000)], "answers")
        push = subprocess.Popen([PROGRAM, "--push", self.server.tcp(self.db, pc.role), "--folder", str(pc.dir)],
                                env=pc.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            watch = f"SELECT count(*) FROM pg_stat_activity WHERE usename = '{pc.role}' AND state = 'active' " \
                    f"AND (query LIKE 'COPY%' OR query LIKE 'INSERT%')"
            wait_for(lambda: self.server.psql("postgres", watch).stdout.strip() != "0", 60, "the push to send its rows")
            push.send_signal(signal.SIGKILL)
        finally:
            push.wait(30)
            push.stdout.close()
            push.stderr.close()
        self.assertEqual(push.returncode, -signal.SIGKILL)
        gone = f"SELECT count(*) FROM pg_stat_activity WHERE usename = '{pc.role}'"
        wait_for(lambda: self.server.psql("postgres", gone).stdout.strip() == "0", 60, "the killed push's backend to end")
        self.assertEqual(self.count_rows("session") + self.count_rows("answer"), 0)
        self.assertEqual(added(pc.push().stdout), (20000, 300000))
        self.assertEqual(added(pc.push().stdout), (0, 0))

    def test_a_device_cannot_pose_as_another_read_or_delete(self):
        a, b = self.device("a"), self.device("b")
        for d in (a, b):
            d.add_player(1, "최민호")
            d.append(1, [session_row(2)])
        a.push()
        # b's folder with a's UUID, pushed with b's role; then a's role from a second machine.
        shutil.copy(a.dir / "kelmiro_centre_device.txt", b.dir / "kelmiro_centre_device.txt")
        posing = b.push(check=False)
        self.assertNotEqual(posing.returncode, 0)
        self.assertIn("이미 다른 역할로", posing.stderr)
        second = Device(self.work / "second-machine", self.server, self.db, a.role,
                        a.pgpass.read_text().strip().split(":")[-1])
        second.add_player(1, "최민호")
        second.append(1, [session_row(3)])
        refused = second.push(check=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("이미 다른 기기가 쓰고 있습니다", refused.stderr)
        self.assertEqual(self.count_rows("session"), 1)
        # Straight at the tables with psql, as a's role.
        uuid_a = (a.dir / "kelmiro_centre_device.txt").read_text().strip()
        fresh_uuid = "00000000-0000-4000-8000-000000000001"
        for sql in ("SELECT count(*) FROM kelmiro.session",
                    "DELETE FROM kelmiro.session",
                    "UPDATE kelmiro.session SET occurrence = 9",
                    "SELECT count(*) FROM kelmiro.device_player",
                    f"SELECT kelmiro.note_player('{fresh_uuid}', 1, 'x', 'x')",
                    f"INSERT INTO kelmiro.session (device, player_id, row_sha256, occurrence, line_no, line) VALUES "
                    f"('{fresh_uuid}', 1, sha256('x'), 0, 0, 'x')"):
            result = self.server.psql(self.db, sql, user=a.role, env=a.env, check=False)
            self.assertNotEqual(result.returncode, 0, sql)
            self.assertRegex(result.stderr, "permission denied|row-level security|not this role.s device", sql)
        # Its own rows through the functions: counts, and for itself only.
        for uuid, lines in ((uuid_a, ["1"]), (fresh_uuid, [])):
            own = self.server.psql(self.db, f"SELECT lines FROM kelmiro.pushed('{uuid}')", user=a.role, env=a.env)
            self.assertEqual(own.stdout.split(), lines)
        self.assertEqual(self.count_rows("session"), 1)

    def test_pushers_at_once_give_exact_counts(self):
        devices = [self.device(f"room{i}") for i in range(2)]
        for i, d in enumerate(devices):
            d.add_player(1, "정수빈")
            d.add_player(2, f"손님{i}")
            d.append(1, [session_row(1 + n % 28, n % 40) for n in range(3000)])
            d.append(2, [session_row(1 + n % 28, n % 40) for n in range(1000)])
            d.append(1, [answer_row(1 + n % 28, n % 40, n % 5, n) for n in range(20000)], "answers")
            d.append(0, [session_row(1 + n % 28, n % 40) for n in range(10)])
        # Both devices, and the first one twice, at the same moment.
        results = []
        threads = [threading.Thread(target=lambda d=d: results.append(d.push())) for d in devices + devices[:1]]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(len(results), 3)
        self.assertEqual(sorted(added(r.stdout) for r in results), [(0, 0), (4010, 20000), (4010, 20000)])
        self.assertEqual(self.count_rows("session"), 8020)
        self.assertEqual(self.count_rows("answer"), 40000)
        # The same name on both devices is one resident; each device's guest is a resident apart.
        self.assertEqual(self.count_rows("resident", "name = '정수빈'"), 1)
        self.assertEqual(self.count_rows("resident", "name = '손님'"), 2)

    def test_the_centre_report_is_the_report_of_the_merged_files(self):
        a, b = self.device("front"), self.device("back", "tablet")
        a.add_player(1, "Kim Young")
        a.add_player(2, "한미숙")
        b.add_player(4, "kim  young")
        a.append(1, [session_row(d, correct=50 + d) for d in range(1, 9)])
        a.append(1, [answer_row(d, 0, q, 1500 * q) for d in range(1, 9) for q in range(1, 6)], "answers")
        a.append(2, [session_row(d, 5) for d in range(3, 12)])
        b.append(4, [session_row(d, 40, correct=70) for d in range(9, 20)])
        b.append(4, [answer_row(d, 40, 1, 4100) for d in range(9, 20)], "answers")
        a.push()
        b.push()
        listing = program("--residents", self.server.owner(self.db)).stdout
        self.assertRegex(listing, r"주민 1: Kim Young\n  기기 1 \(front\)의 사용자 1: Kim Young\n"
                                  r"  기기 2 \(back\)의 사용자 4: kim young\n주민 2: 한미숙\n")
        # The staff's reader, with the read-only role.
        self.server.psql(self.db, "CREATE ROLE staff LOGIN PASSWORD 'staff-pass' IN ROLE kelmiro_report")
        reader = self.work / "staff.pgpass"
        reader.write_text(f"127.0.0.1:{self.server.port}:{self.db}:staff:staff-pass\n")
        os.chmod(reader, 0o600)
        env = dict(os.environ, PGPASSFILE=str(reader))
        from_centre = self.work / "centre.html"
        program("--from", self.server.tcp(self.db, "staff"), "--no-open", "--now", NOW, "--out", str(from_centre),
                env=env)
        # The same rows as merged local files: each resident a player, rows by device, then line.
        merged = Device(self.work / "merged", self.server, self.db, "none", "none")
        merged.add_player(1, "Kim Young")
        merged.add_player(2, "한미숙")
        for kind in ("sessions", "answers"):
            for pid, parts in ((1, [a.file(1, kind), b.file(4, kind)]), (2, [a.file(2, kind)])):
                lines = b"".join(b"".join(data_lines(p)) for p in parts if p.exists())
                if lines:
                    header = HEADER if kind == "sessions" else ANSWER_HEADER
                    merged.file(pid, kind).write_bytes((header + CRLF).encode() + lines)
        from_files = self.work / "files.html"
        program("--folder", str(merged.dir), "--no-open", "--now", NOW, "--out", str(from_files))
        self.assertEqual(from_centre.read_bytes(), from_files.read_bytes())
        # A device's role reads no report.
        refused = program("--from", a.server.tcp(self.db, a.role), "--no-open", "--out", str(self.work / "x.html"),
                          env=a.env, check=False)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("권한이 없습니다", refused.stderr)

    def test_residents_merge_and_split_say_what_they_did(self):
        a = self.device("desk")
        a.add_player(1, "오정자")
        a.add_player(2, "오 정자")
        a.append(1, [session_row(1)])
        a.push()
        owner = self.server.owner(self.db)
        merged = program("--residents", owner, "merge", "1", "2").stdout
        self.assertEqual(merged, "주민 2 오 정자을(를) 주민 1 오정자에 합쳤습니다: 기기의 사용자 1명을 옮겼습니다.\n")
        self.assertEqual(self.count_rows("device_player", "resident_id = 1"), 2)
        split = program("--residents", owner, "split", "1", "2").stdout
        self.assertEqual(split, "기기 1의 사용자 2 오 정자을(를) 주민 1에서 떼어 새 주민 3(으)로 나누었습니다.\n")
        self.assertEqual(self.count_rows("device_player", "resident_id = 3 AND player_id = 2"), 1)
        unknown = program("--residents", owner, "merge", "1", "99", check=False)
        self.assertEqual(unknown.returncode, 2)
        self.assertIn("그런 주민이 없습니다", unknown.stderr)

    def test_a_password_kept_with_keep_password_lets_the_push_in(self):
        pc = self.device("kept")
        password = pc.pgpass.read_text().strip().split(":")[-1]
        pc.add_player(1, "배영수")
        pc.append(1, [session_row(d) for d in range(1, 4)])
        home = self.work / "home-kept"
        home.mkdir()
        # The pushing account's own home, with no password file named for it.
        env = {k: v for k, v in os.environ.items() if k != "PGPASSFILE"}
        env["HOME"] = str(home)
        conninfo = self.server.tcp(self.db, pc.role)
        pgpass = home / ".pgpass"

        def keep(typed):
            return subprocess.run([PROGRAM, "--keep-password", conninfo], input=typed, capture_output=True,
                                  text=True, timeout=120, env=env)

        for typed, status, said in ((password + "x\n", 4, "password authentication failed"),
                                    ("", 2, "비밀번호를 받지 못했습니다")):
            refused = keep(typed)
            self.assertEqual(refused.returncode, status, refused.stderr)
            self.assertIn(said, refused.stderr)
            self.assertFalse(pgpass.exists())
        without = program("--push", conninfo, "--folder", str(pc.dir), env=env, check=False)
        self.assertEqual(without.returncode, 4)
        kept = keep(password + "\n")
        self.assertEqual(kept.returncode, 0, kept.stderr)
        self.assertIn(f"사용자 {pc.role}, 서버 127.0.0.1:{self.server.port}의 데이터베이스 {self.db}", kept.stdout)
        self.assertIn(str(pgpass), kept.stdout)
        self.assertNotIn(password, kept.stdout + kept.stderr)
        self.assertEqual(pgpass.stat().st_mode & 0o777, 0o600)
        self.assertEqual(pgpass.read_text(), f"127.0.0.1:{self.server.port}:{self.db}:{pc.role}:{password}\n")
        pushed = program("--push", conninfo, "--folder", str(pc.dir), env=env)
        self.assertEqual(added(pushed.stdout), (3, 0))
        self.assertEqual(self.held_lines("session", pc, 1), data_lines(pc.file(1)))
        # What the string leaves out is libpq's default, PG* variables first: the line is for those.
        other_home = self.work / "home-defaults"
        other_home.mkdir()
        env_defaults = dict(env, HOME=str(other_home), PGPORT=str(self.server.port), PGDATABASE=self.db)
        by_defaults = subprocess.run([PROGRAM, "--keep-password", f"host=127.0.0.1 user={pc.role}"],
                                     input=password + "\n", capture_output=True, text=True, timeout=120,
                                     env=env_defaults)
        self.assertEqual(by_defaults.returncode, 0, by_defaults.stderr)
        self.assertEqual((other_home / ".pgpass").read_text(),
                         f"127.0.0.1:{self.server.port}:{self.db}:{pc.role}:{password}\n")
        # A server that asks for no password (the owner's socket) checks nothing: nothing kept.
        trusted = subprocess.run([PROGRAM, "--keep-password", self.server.owner(self.db)], input="anything\n",
                                 capture_output=True, text=True, timeout=120, env=env)
        self.assertEqual(trusted.returncode, 2, trusted.stderr)
        self.assertIn("확인할 수 없습니다", trusted.stderr)
        self.assertNotIn("anything", pgpass.read_text())

    def test_a_kept_centre_string_is_pushed_to_and_one_with_a_password_refused(self):
        pc = self.device("kept")
        pc.add_player(1, "이순자")
        pc.append(1, [session_row(d) for d in range(1, 4)])
        none = pc.push_to_kept(check=False)
        self.assertEqual(none.returncode, 2)
        self.assertIn("저장된 기관 연결 문자열이 없습니다", none.stderr)
        conninfo = self.server.tcp(self.db, pc.role)
        refused = program("--centre", conninfo + " password=secret", env=pc.env, check=False)
        self.assertEqual(refused.returncode, 2)
        self.assertIn("암호(password=)가 있어 쓰지 않습니다", refused.stderr)
        self.assertFalse(pc.setting().exists())
        kept = program("--centre", conninfo, env=pc.env)
        self.assertIn("기관 연결 문자열을 저장했습니다", kept.stdout)
        self.assertEqual(pc.setting().read_text(), conninfo + "\n")
        self.assertEqual(added(pc.push_to_kept().stdout), (3, 0))
        self.assertEqual(self.held_lines("session", pc, 1), data_lines(pc.file(1)))
        pc.append(1, [session_row(4)])
        self.assertEqual(added(pc.push_to_kept().stdout), (1, 0))
        self.assertEqual(self.held_lines("session", pc, 1), data_lines(pc.file(1)))

    def test_a_tablets_zip_twice_adds_nothing_and_a_later_one_only_what_is_new(self):
        tablet = self.device("tablet1", "tablet")
        tablet.add_player(1, "김영희")
        tablet.add_player(2, "Lee  Min")
        tablet.append(1, [session_row(d) for d in range(1, 4)])
        tablet.append(1, [answer_row(d, 0, q, 2100 + q) for d in range(1, 4) for q in range(1, 3)], "answers")
        tablet.append(2, [session_row(5)] * 2)
        tablet.append(0, [session_row(6, 30)])
        device_uuid = str(uuid.uuid4())
        (tablet.dir / "kelmiro_centre_device.txt").write_bytes((device_uuid + CRLF).encode())
        first = tablet.make_zip(self.work / "first.zip")
        zip_bytes = first.read_bytes()
        self.assertEqual(added(tablet.import_zip(first).stdout), (6, 6))
        for pid in (0, 1, 2):
            self.assertEqual(self.held_lines("session", tablet, pid), data_lines(tablet.file(pid)))
        self.assertEqual(self.held_lines("answer", tablet, 1), data_lines(tablet.file(1, "answers")))
        self.assertEqual(added(tablet.import_zip(first).stdout), (0, 0))
        self.assertEqual(first.read_bytes(), zip_bytes)
        # Two more days on the tablet: its next ZIP brings those alone, under the same device.
        tablet.append(1, [session_row(d) for d in (7, 8)])
        tablet.append(1, [answer_row(8, 0, 1, 2500)], "answers")
        later = tablet.make_zip(self.work / "later.zip")
        self.assertEqual(added(tablet.import_zip(later).stdout), (2, 1))
        self.assertEqual(self.count_rows("session"), 8)
        self.assertEqual(self.count_rows("answer"), 7)
        self.assertEqual(self.server.psql(self.db, "SELECT uuid, kind FROM kelmiro.device").stdout.split(),
                         [f"{device_uuid}|tablet"])
        self.assertEqual(self.count_rows("session", f"device = '{device_uuid}'"), 8)

    def test_the_pages_own_zips_twice_add_nothing_and_the_later_one_only_what_is_new(self):
        # Made by the browser build's settings (tests/web/players.test.mjs) on one tablet: a
        # player and the guest played, then after a reload the player once more.
        tablet = self.device("tablet3", "tablet")
        first, later = PAGE_ZIPS / "first.zip", PAGE_ZIPS / "later.zip"
        uuids = {zipfile.ZipFile(z).read("kelmiro_centre_device.txt") for z in (first, later)}
        self.assertEqual(len(uuids), 1)
        self.assertEqual(added(tablet.import_zip(first).stdout), zip_rows(first))
        self.assertEqual(added(tablet.import_zip(first).stdout), (0, 0))
        new = tuple(b - a for a, b in zip(zip_rows(first), zip_rows(later)))
        self.assertNotEqual(new, (0, 0))
        self.assertEqual(added(tablet.import_zip(later).stdout), new)
        self.assertEqual(added(tablet.import_zip(later).stdout), (0, 0))
        with zipfile.ZipFile(later) as z:
            held = {pid: self.held_lines("session", tablet, pid) for pid in (0, 1)}
            self.assertEqual(held[1], zip_lines(z, f"players/1/{KEY}_sessions.csv"))
            self.assertEqual(held[0], zip_lines(z, f"{KEY}_sessions.csv"))
        device_uuid = uuids.pop().decode().strip()
        self.assertEqual(self.server.psql(self.db, "SELECT uuid FROM kelmiro.device").stdout.split(), [device_uuid])

    def test_a_tablets_zip_without_its_uuid_or_with_a_bad_name_is_refused(self):
        tablet = self.device("tablet2", "tablet")
        tablet.add_player(1, "박지민")
        tablet.append(1, [session_row(9)])
        no_uuid = tablet.make_zip(self.work / "no-uuid.zip")
        (tablet.dir / "kelmiro_centre_device.txt").write_bytes((str(uuid.uuid4()) + CRLF).encode())
        outside = tablet.make_zip(self.work / "outside.zip")
        with zipfile.ZipFile(outside, "a") as z:
            z.writestr("../kelmiro_sessions.csv", (HEADER + CRLF + session_row(10) + CRLF).encode())
        for path, said in ((no_uuid, "기기 번호가 없거나"), (outside, "이름이 올바르지 않아")):
            result = tablet.import_zip(path, check=False)
            self.assertEqual(result.returncode, 1, result.stderr)
            self.assertIn(said, result.stderr)
        self.assertEqual(self.count_rows("session"), 0)
        self.assertFalse((self.work / "kelmiro_sessions.csv").exists())

    def test_an_unreachable_server_is_said_and_nothing_local_changes(self):
        pc = self.device("away")
        pc.add_player(1, "강민준")
        pc.append(1, [session_row(4)])
        before = {p: p.read_bytes() for p in pc.dir.rglob("*") if p.is_file()}
        closed = f"host=127.0.0.1 port={free_port()} dbname={self.db} user={pc.role} connect_timeout=5"
        result = program("--push", closed, "--folder", str(pc.dir), env=pc.env, check=False)
        self.assertEqual(result.returncode, 4)
        self.assertIn("기관 서버에 연결할 수 없습니다", result.stderr)
        self.assertEqual({p: p.read_bytes() for p in pc.dir.rglob("*") if p.is_file()}, before)


@unittest.skipUnless(shutil.which("openssl"), "openssl is needed to make a throwaway CA")
class CertificateTest(unittest.TestCase):
    """A server on TLS whose certificate a throwaway CA signed: the program's default for a
    host that is not local checks it, and a wrong CA is refused."""

    def test_a_wrong_ca_is_refused(self):
        root = Path(tempfile.mkdtemp(prefix="kelmiro-centre-tls-"))
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)

        def openssl(*args):
            subprocess.run(["openssl", *args], cwd=root, check=True, capture_output=True, timeout=60)

        for ca in ("ca", "other"):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", f"/CN={ca}",
                    "-keyout", f"{ca}.key", "-out", f"{ca}.crt")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", "server.key",
                "-out", "server.csr")
        (root / "names.ext").write_text("subjectAltName=DNS:localhost,DNS:centre.test\n")
        openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "names.ext", "-out", "server.crt")
        (root / "server").mkdir()
        server = Server(root / "server", {"server.crt": root / "server.crt", "server.key": root / "server.key"})
        self.addCleanup(server.stop)
        server.start()
        server.psql("postgres", "CREATE DATABASE tls")
        program("--init-centre", server.owner("tls"))
        # A name that is not a local one, for the default to take effect; it points at 127.0.0.1.
        base = f"host=centre.test hostaddr=127.0.0.1 port={server.port} dbname=tls user=postgres"
        for ca, works in (("other", False), ("ca", True)):
            result = program("--residents", f"{base} sslrootcert={root / (ca + '.crt')}", check=False)
            if works:
                # The certificate is checked and passes: what is left is the password it lacks.
                self.assertIn("password", result.stderr)
                self.assertNotIn("certificate", result.stderr)
            else:
                self.assertEqual(result.returncode, 4)
                self.assertIn("certificate verify failed", result.stderr)
        # Without a CA file at all, verify-full has nothing to trust: refused before any password.
        no_ca = program("--residents", f"{base} sslrootcert={root / 'missing.crt'}", check=False)
        self.assertEqual(no_ca.returncode, 4)


if __name__ == "__main__":
    unittest.main()
