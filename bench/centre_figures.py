#!/usr/bin/env python3
"""The centre's figures: one device with 50 players, 100,000 session rows and 500,000
answer rows among them, pushed to a PostgreSQL 15 started here (as the centre tests start
theirs, but with fsync on, as a real server runs); then the same push again, and the centre's report of the 50 residents.

    centre_figures.py PROGRAM RUNS      prints {"first_push_ms": [...], ...} as JSON
"""
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "report"))
sys.path.insert(0, str(HERE.parent / "tests" / "support"))
from test_centre import Device, Server  # noqa: E402

PLAYERS = 50
SESSIONS_EACH = 2000
ANSWERS_PER_SESSION = 5
NOW = "2026-12-18T12:00:00"


def fill(device, rng):
    """Each player's half year or so of sessions, five answers to each."""
    for pid in range(1, PLAYERS + 1):
        device.add_player(pid, f"주민 {pid:02d}")
        sessions, answers = [], []
        for n in range(SESSIONS_EACH):
            day, minute = 1 + n // 12 % 28, n % 12 * 4
            month = 1 + n // (12 * 28) % 12
            start = f"2026-{month:02d}-{day:02d}T{8 + n % 12:02d}:{minute:02d}:00"
            correct = rng.randint(20, 100)
            sessions.append(f"norvik_39_kelmiro,completed,{start},2026-{month:02d}-{day:02d}T{8 + n % 12:02d}:"
                            f"{minute + 3:02d}:00,180,ko,20,{correct},{100 - correct},0,0,{correct}")
            for q in range(1, ANSWERS_PER_SESSION + 1):
                answers.append(f"{start},1,{q},1,3200,5000,1800,1800,1,{rng.randint(1500, 20000)},mouse,0")
        device.append(pid, sessions)
        device.append(pid, answers, "answers")


def timed(args, env):
    started = time.perf_counter()
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=300)
    took = (time.perf_counter() - started) * 1000
    if result.returncode != 0:
        raise RuntimeError(f"{args[1]} failed: {result.stderr[-600:]}")
    return took, result.stdout


def main():
    program, runs = sys.argv[1], int(sys.argv[2])
    out = {"first_push_ms": [], "repeat_push_ms": [], "centre_report_ms": []}
    with tempfile.TemporaryDirectory(prefix="kelmiro-centre-bench-") as folder:
        root = Path(folder)
        (root / "server").mkdir()
        server = Server(root / "server", durable=True)
        try:
            server.start()
            for run in range(runs):
                db = f"bench{run}"
                server.psql("postgres", f"CREATE DATABASE {db}")
                subprocess.run([program, "--init-centre", server.owner(db)], check=True, capture_output=True)
                made = subprocess.run([program, "--add-device", server.owner(db), "bench", "pc"], check=True,
                                      capture_output=True, text=True).stdout
                role = re.search(r"역할: (\S+)", made).group(1)
                password = re.search(r"암호: (\S+)", made).group(1)
                device = Device(root / f"device{run}", server, db, role, password)
                fill(device, random.Random(run))
                push = [program, "--push", server.tcp(db, role), "--folder", str(device.dir)]
                took, said = timed(push, device.env)
                if "새 세션 기록 100000줄, 새 답 기록 500000줄" not in said:
                    raise RuntimeError(f"the first push did not add every row: {said[-300:]}")
                out["first_push_ms"].append(took)
                for _ in range(3):
                    took, said = timed(push, device.env)
                    if "새 세션 기록 0줄, 새 답 기록 0줄" not in said:
                        raise RuntimeError(f"a repeated push added rows: {said[-300:]}")
                    out["repeat_push_ms"].append(took)
                server.psql(db, "CREATE ROLE bench_staff_%d LOGIN PASSWORD 'bench' IN ROLE kelmiro_report" % run)
                staff = root / f"staff{run}.pgpass"
                staff.write_text(f"127.0.0.1:{server.port}:{db}:bench_staff_{run}:bench\n")
                os.chmod(staff, 0o600)
                env = dict(os.environ, PGPASSFILE=str(staff))
                for _ in range(3):
                    page = root / "centre.html"
                    took, _ = timed([program, "--from", server.tcp(db, f"bench_staff_{run}"), "--no-open", "--now", NOW,
                                     "--out", str(page)], env)
                    out["centre_report_ms"].append(took)
                    page.unlink()
        finally:
            server.stop()
    print(json.dumps(out))


if __name__ == "__main__":
    main()
