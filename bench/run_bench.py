#!/usr/bin/env python3
"""Runs every benchmark and probe of the game and prints one table of figures, also
written as JSON. Times are shown next to the pixel floor measured in the same run
(filling and copying one 1440 x 900 frame), since the machines are shared and noisy;
instruction counts come from callgrind, which is repeatable. Nothing here fails on a time.

Usage: run_bench.py --build BUILD_DIR --out bench.json [--web-dist DIR] [--quick]
"""
import argparse
import json
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
STATES = ["menu", "playing", "feedback", "level_complete", "game_complete", "license"]
TIMED_STATES = ("playing", "feedback")


def log(text):
    print(f"bench: {text}", file=sys.stderr, flush=True)


class Xvfb:
    """A virtual X display of its own, for the figures with a real window."""

    def __init__(self):
        self.proc = None
        self.display = None

    def __enter__(self):
        if not shutil.which("Xvfb"):
            return self
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                     pass_fds=[write], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        self.display = f":{number}" if number else None
        return self

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(timeout=10)


def spread(values):
    values = sorted(values)
    return {"median": statistics.median(values), "min": values[0], "max": values[-1], "count": len(values)}


def game_env(driver, display=None):
    env = dict(os.environ, SDL_VIDEODRIVER=driver, SDL_AUDIODRIVER="dummy")
    if display:
        env["DISPLAY"] = display
    return env


def run_benchmarks(build, driver, display, repetitions, min_time):
    """Google Benchmark's repetitions, interleaved at random so that the floor and the
    frames share the machine's mood; per repetition the mean time of one iteration."""
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([str(build / "bin" / "kelmiro_bench"), f"--benchmark_repetitions={repetitions}",
                        f"--benchmark_min_time={min_time}", "--benchmark_enable_random_interleaving=true",
                        f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
                       env=game_env(driver, display), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        data = json.load(open(out.name))
    runs, shares = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
        runs.setdefault(b["run_name"], []).append(b["real_time"] * factor)
        if "shown_share" in b:
            shares.setdefault(b["run_name"] + "_shown_share", []).append(b["shown_share"])
    figures = {name: spread(times) for name, times in runs.items()}
    figures.update({name: statistics.median(values) for name, values in shares.items()})
    return figures, data.get("context", {})


def callgrind_frames(build, state, frames, mode="frames"):
    """Instructions per frame of the probe's mode ("frames": a desktop frame as played,
    which draws nothing when it equals the last; "full": drawn and shown whole;
    "overlay": the overlay's state handling), counted only over the measured frames."""
    if not shutil.which("valgrind"):
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "callgrind.out"
        result = subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
                                 str(build / "bin" / "kelmiro_probe"), mode, state, str(frames)],
                                env=game_env("dummy"), capture_output=True, text=True)
        if result.returncode != 0:
            log(f"callgrind of {state} failed: {result.stderr[-400:]}")
            return None
        for line in out.read_text().splitlines():
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1]) // frames
    return None


def process_cpu_seconds(pid):
    """User and system time of a process so far, from /proc."""
    fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_screen(build, state, display, server_pid, seconds):
    """The real frame loop with its clock on a screen that stands still, in an X11
    window: the game's and the X server's share of a core, presents and wake-ups."""
    server_before = process_cpu_seconds(server_pid)
    started = time.monotonic()
    result = subprocess.run([str(build / "bin" / "kelmiro_probe"), "idle", state, str(seconds)],
                            env=game_env("x11", display), capture_output=True, text=True, check=True, timeout=120)
    wall = time.monotonic() - started
    figures = json.loads(result.stdout.strip().splitlines()[-1])
    # The server also served the window's opening and first frames, which the game leaves out.
    figures["x_server_share"] = (process_cpu_seconds(server_pid) - server_before) / wall
    return figures


def desktop_starts(build, driver, display, runs):
    """Process start to the first presented frame of the real program, by a preloaded
    library that notes the time and ends the process at its first present."""
    shim = build / "libkelmiro_first_frame_shim.so"
    times, rss = [], []
    with tempfile.TemporaryDirectory() as tmp:
        out = Path(tmp) / "first_frame.json"
        for _ in range(runs):
            env = game_env(driver, display)
            env.update(LD_PRELOAD=str(shim), KELMIRO_PROBE_OUT=str(out))
            env["KELMIRO_PROBE_T0_NS"] = str(time.clock_gettime_ns(time.CLOCK_MONOTONIC))
            subprocess.run([str(build / "bin" / "kelmiro")], env=env, stdout=subprocess.DEVNULL, check=True, timeout=60)
            figures = json.loads(out.read_text())
            times.append(figures["first_frame_ms"])
            rss.append(figures["peak_rss_kb"] / 1024)
            out.unlink()
    return spread(times), spread(rss)


def whole_game(build, driver, display):
    result = subprocess.run([str(build / "bin" / "kelmiro_probe"), "whole-game"], env=game_env(driver, display),
                            capture_output=True, text=True, check=True, timeout=900)
    return json.loads(result.stdout.strip().splitlines()[-1])


def session_appends(build, appends):
    """Milliseconds of one session row's append, repair and flush to disk included, on
    files of 0, 10 and 200 MB that the probe makes in a scratch folder and removes."""
    result = subprocess.run([str(build / "bin" / "kelmiro_probe"), "session-append", str(appends)],
                            capture_output=True, text=True, check=True, timeout=600)
    return {size: spread(times) for size, times in json.loads(result.stdout.strip().splitlines()[-1]).items()}


def browser_figures(dist, runs):
    node = shutil.which("node")
    if not node or not any(Path(dist).glob("kelmiro.*wasm")):
        log(f"no web build in {dist} or no node: browser figures left out")
        return None
    result = subprocess.run([node, str(HERE / "browser_figures.mjs"), str(dist), str(runs)], capture_output=True, text=True,
                            timeout=900)
    if result.returncode != 0:
        log(f"browser figures failed: {result.stderr[-600:]}")
        return None
    return json.loads(result.stdout)


def report_fixtures(folder):
    """The report tests' session files (100,000 rows over seven years among them) and their
    figures, made by the tests' own generator."""
    subprocess.run([sys.executable, str(HERE.parent / "tests" / "report" / "fixtures.py"), str(folder),
                    "2026-12-18T12:00:00"], check=True, timeout=600)
    return json.loads((Path(folder) / "expected.json").read_text())


def with_answers(folder, per_session=5):
    """A folder holding the 100,000 rows of big.csv and, beside them, an answers file of
    `per_session` answers to each of those sessions (500,000 rows), as the game writes
    them; the folder's session file."""
    where = Path(folder) / "with_answers"
    where.mkdir()
    shutil.copy(Path(folder) / "big.csv", where / "big.csv")
    rng = random.Random(31)
    with open(Path(folder) / "big.csv", encoding="utf-8", newline="") as rows, \
            open(where / "big_answers.csv", "w", encoding="utf-8", newline="") as out:
        out.write("session_started_at,level,question,items,total_price,paid,correct_change,chosen_change,correct,"
                  "answer_ms,input,reading\r\n")
        for line in rows.read().split("\r\n")[1:]:
            if not line:
                continue
            started = line.split(",")[2]
            for i in range(per_session):
                correct = int(rng.random() < 0.8)
                total = rng.randint(3, 120) * 100
                out.write(f"{started},1,{i + 1},{rng.randint(1, 3)},{total},10000,{10000 - total},"
                          f"{10000 - total if correct else 9000 - total},{correct},{rng.randint(1500, 20000)},"
                          f"mouse,0\r\n")
    return where / "big.csv"


def desktop_report(build, folder, expected, runs, session_file=None):
    """Milliseconds from the start of kelmiro-report to its exit with the page written,
    for the file of 100,000 rows (or `session_file`, with the answers file beside it)."""
    program = build / "bin" / "kelmiro-report"
    if not program.exists():
        log("no kelmiro-report in the build: its figure left out")
        return None
    times = []
    out = Path(folder) / "big.html"
    for _ in range(runs):
        started = time.perf_counter()
        subprocess.run([str(program), "--no-open", "--now", expected["big"]["now"], "--out", str(out),
                        str(session_file or Path(folder) / "big.csv")], check=True, stdout=subprocess.DEVNULL,
                       timeout=60)
        times.append((time.perf_counter() - started) * 1000)
        out.unlink()
    return spread(times)


def browser_report(dist, folder, runs):
    node = shutil.which("node")
    if not node or not any((Path(dist) / "report").glob("report_reader.*wasm")):
        log(f"no report in {dist} or no node: the browser report's figures left out")
        return None
    result = subprocess.run([node, str(HERE / "report_figures.mjs"), str(dist), str(folder), str(runs)],
                            capture_output=True, text=True, timeout=900)
    if result.returncode != 0:
        log(f"browser report figures failed: {result.stderr[-600:]}")
        return None
    return json.loads(result.stdout)


def centre_figures(build, runs):
    """The centre's push and report against a PostgreSQL 15 started for it (centre_figures.py)."""
    program = build / "bin" / "kelmiro-report"
    if not program.exists() or not Path("/usr/lib/postgresql/15/bin/initdb").exists():
        log("no kelmiro-report or no PostgreSQL 15: the centre's figures left out")
        return None
    result = subprocess.run([sys.executable, str(HERE / "centre_figures.py"), str(program), str(runs)],
                            capture_output=True, text=True, timeout=1800)
    if result.returncode != 0:
        log(f"centre figures failed: {result.stderr[-600:]}")
        return None
    return {name: spread(values) for name, values in json.loads(result.stdout).items()}


def figure(rows, name, unit, values, target=None, floor=None, note=""):
    """One row: values is a spread (median, min, max) or a single number."""
    if values is None:
        rows.append({"figure": name, "unit": unit, "median": None, "target": target, "met": None, "note": note or "not measured"})
        return
    row = {"figure": name, "unit": unit, "note": note}
    row.update(values if isinstance(values, dict) else {"median": values})
    if floor:
        row["times_floor"] = row["median"] / floor
    if target is not None:
        limit, ratio_limit = target if isinstance(target, tuple) else (target, None)
        met = row["median"] <= limit
        row["target"] = f"<= {limit:g} {unit}" + (f" and <= {ratio_limit:g} x floor" if ratio_limit else "")
        row["met_absolute"] = met
        if ratio_limit is not None:
            row["met_ratio"] = row["times_floor"] <= ratio_limit
        row["met"] = met and row.get("met_ratio", True)
    rows.append(row)


def number(value, unit):
    if value is None:
        return "-"
    if unit == "instructions":
        return f"{value / 1e6:.2f} M" if value >= 1e6 else f"{value / 1e3:.1f} k"
    if unit in ("KB", "MB"):
        return f"{value:.1f}"
    return f"{value:.3f}" if value < 10 else f"{value:.1f}"


def print_table(rows):
    header = ["Figure", "Median", "Min-max", "x floor", "Target", "Met"]
    lines = []
    for r in rows:
        median = number(r.get("median"), r["unit"])
        span = f"{number(r['min'], r['unit'])}-{number(r['max'], r['unit'])}" if "min" in r else ""
        ratio = f"{r['times_floor']:.2f}" if "times_floor" in r else ""
        met = {True: "yes", False: "NO", None: ""}[r.get("met")]
        if r.get("met") is False and r.get("met_ratio"):
            met = "ratio only"
        unit = "" if r["unit"] == "instructions" else f" {r['unit']}"
        lines.append([r["figure"] + (f" ({r['note']})" if r.get("note") else ""), median + unit, span, ratio,
                      r.get("target") or "", met])
    widths = [max(len(str(x)) for x in column) for column in zip(header, *lines)]
    for i, line in enumerate([header] + lines):
        print("  ".join(str(x).ljust(w) for x, w in zip(line, widths)).rstrip())
        if i == 0:
            print("  ".join("-" * w for w in widths))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--web-dist", type=Path, default=HERE.parent / "build-web" / "dist")
    parser.add_argument("--quick", action="store_true", help="fewer repetitions, for a look rather than a record")
    args = parser.parse_args()
    build = args.build.resolve()
    reps, min_time, starts, cg_frames = (5, 0.05, 5, 5) if args.quick else (15, 0.1, 15, 20)

    rows, raw = [], {}
    with Xvfb() as x:
        log("desktop frames, offscreen driver")
        offscreen, context = run_benchmarks(build, "offscreen", None, reps, min_time)
        raw["offscreen"] = offscreen
        floor = offscreen["pixel_floor"]["median"]
        figure(rows, "Pixel floor: fill and copy one 1440 x 900 frame", "ms", offscreen["pixel_floor"], note="reference")
        for state in STATES:
            target = (0.8, 3) if state in TIMED_STATES else None
            figure(rows, f"Desktop frame as played, {state}", "ms", offscreen.get(f"desktop_frame/{state}"), target,
                   floor, note="offscreen driver, unchanged frame")
        for state in STATES:
            target = (0.8, 1.5) if state == "playing" else None
            figure(rows, f"Desktop frame drawn whole, {state}", "ms", offscreen.get(f"full_redraw/{state}"), target,
                   floor, note="offscreen driver")
        if x.display:
            log("desktop frames, X11 window on Xvfb")
            x11, _ = run_benchmarks(build, "x11", x.display, reps, min_time)
            raw["x11"] = x11
            x_floor = x11["pixel_floor"]["median"]
            figure(rows, "Pixel floor, same run as the X11 frames", "ms", x11["pixel_floor"], note="reference")
            for state in TIMED_STATES:
                figure(rows, f"Desktop frame as played, {state}", "ms", x11.get(f"desktop_frame/{state}"), (0.8, 3),
                       x_floor, note="X11 window on Xvfb, unchanged frame")
                figure(rows, f"Desktop frame drawn whole, {state}", "ms", x11.get(f"full_redraw/{state}"), None,
                       x_floor, note="X11 window on Xvfb")
            figure(rows, "Desktop frame where only the focus ring moved", "ms", x11.get("focus_move"), (0.8, 2),
                   x_floor, note="X11 window on Xvfb")
            share = x11.get("focus_move_shown_share")
            figure(rows, "Share of the window presented when only the focus ring moved", "%",
                   None if share is None else 100 * share, 10, note="X11 window on Xvfb")

            log("idle screens in an X11 window, 10 s each")
            for state, name in (("menu", "start screen"), ("playing", "question"), ("license", "guide")):
                idle = idle_screen(build, state, x.display, x.proc.pid, 10)
                raw.setdefault("idle", {})[state] = idle
                figure(rows, f"Game CPU on an idle {name}", "% of a core", 100 * idle["cpu_share"], 1,
                       note=f"X11 window on Xvfb, X server {100 * idle['x_server_share']:.2f} %")
                figure(rows, f"Presents of unchanged frames, idle {name}", "presents", idle["presents"], 0,
                       note=f"{idle['frames']} frames")
                figure(rows, f"Wake-ups of the frame clock, idle {name}", "per frame", idle["wakeups_per_frame"], 2,
                       note="voluntary context switches")

        log("instructions per frame (callgrind)")
        for state in STATES:
            count = callgrind_frames(build, state, cg_frames if state in TIMED_STATES else max(3, cg_frames // 4))
            raw.setdefault("instructions", {})[state] = count
            figure(rows, f"Desktop frame as played in instructions, {state}", "instructions", count,
                   3e6 if state in TIMED_STATES else None, note="unchanged frame")
        for state, target in (("playing", 2.5e6), ("license", 5e6), ("level_complete", 3e6), ("study", 6e6)):
            count = callgrind_frames(build, state, max(3, cg_frames // 4), mode="full")
            raw.setdefault("full_instructions", {})[state] = count
            name = "13-line study screen" if state == "study" else state
            figure(rows, f"Desktop frame drawn whole in instructions, {name}", "instructions", count, target)

        for state in ("playing", "feedback"):
            figure(rows, f"OverlayState built, encoded and compared, {state}", "us",
                   {k: v * 1000 if k != "count" else v for k, v in offscreen[f"overlay_state/{state}"].items()},
                   20, note="native")
            count = callgrind_frames(build, state, 200, mode="overlay")
            raw.setdefault("overlay_instructions", {})[state] = count
            figure(rows, f"OverlayState in instructions, {state}", "instructions", count)

        log("desktop start")
        for driver, display, note in (("x11", x.display, "X11 window on Xvfb"), ("offscreen", None, "offscreen driver")):
            if driver == "x11" and not display:
                continue
            start, start_rss = desktop_starts(build, driver, display, starts)
            raw.setdefault("start", {})[driver] = {"ms": start, "rss_mb": start_rss}
            figure(rows, "Desktop start: process start to first presented frame", "ms", start, 100, note=note)

        log("a whole game for the peak memory")
        game = whole_game(build, "x11" if x.display else "offscreen", x.display)
        raw["whole_game"] = game
        figure(rows, "Desktop peak memory (RSS) over a whole game", "MB", game["peak_rss_kb"] / 1024, 64,
               note=("X11 window on Xvfb" if x.display else "offscreen driver") + f", {game['frames']} frames")

    log("session file appends")
    appends = session_appends(build, 50 if args.quick else 300)
    raw["session_append"] = appends
    for size in ("0", "10", "200"):
        figure(rows, f"Session row appended to a {size} MB file", "ms", appends[size], note="repair and flush included")
    figure(rows, "Session append, 200 MB file over the empty one", "x",
           appends["200"]["median"] / appends["0"]["median"], 1.5)

    log("browser build in headless Chromium")
    web = browser_figures(args.web_dist, starts)
    raw["browser"] = web
    if web:
        figure(rows, "Browser frame floor: an empty animation-frame loop (reference)", "ms", web["floor_frame_ms"],
               note="600 frames")
        figure(rows, "Browser frame, unchanged start screen", "ms", web["menu_frame_ms"], 0.05, note="600 frames")
        figure(rows, "Browser frame, unchanged question", "ms", web["question_frame_ms"], 0.05, note="600 frames")
        figure(rows, "Browser frame, questions that change (feedback on and off)", "ms", web["play_frame_ms"], 0.3,
               note="600 frames")
        figure(rows, "Browser renderer main thread while nothing moves", "% of a core", web["idle_cpu"] * 100, 1,
               note=f"start screen, 5 s; an empty loop {web['floor_idle_cpu'] * 100:.1f} %")
        figure(rows, "Browser build, everything the first visit loads, gzip", "KB", web["bundle"]["gzip"] / 1000, 120,
               note=f"{len(web['bundle']['files'])} files")
        figure(rows, "Browser start: page load to the first setState", "ms", web["start_ms"], 150)
        figure(rows, "Browser start: longest main-thread task, navigation to 3 s after load", "ms",
               web["longest_task_ms"], 50, note="Long Tasks API, unthrottled; 0: none over 50 ms")
        if web.get("page_errors"):
            log(f"page errors during the browser figures: {web['page_errors']}")
    else:
        for name, target in (("Browser frame", 0.3), ("Browser build, gzip", 120), ("Browser start", 150),
                             ("Browser start, longest task", 50)):
            figure(rows, name, "", None, target)

    log("the caregivers' report of 100,000 rows")
    with tempfile.TemporaryDirectory() as folder:
        expected = report_fixtures(folder)
        report_runs = 5 if args.quick else 15
        desktop = desktop_report(build, folder, expected, report_runs)
        raw["report_desktop_ms"] = desktop
        figure(rows, "Report of 100,000 rows: kelmiro-report run to page written", "ms", desktop, 300,
               note="7 years of rows")
        answered = desktop_report(build, folder, expected, report_runs, with_answers(folder))
        raw["report_desktop_answers_ms"] = answered
        figure(rows, "Report of 100,000 rows and 500,000 answers: kelmiro-report run to page written", "ms",
               answered, 500, note="the answers file beside the session file")
        shown = browser_report(args.web_dist, folder, 5 if args.quick else 9)
        raw["report_browser"] = shown
        figure(rows, "Report of 100,000 rows in the browser: first press of 기록 보기 to shown", "ms",
               shown and shown["first_press_ms"], 500, note="report files and reader loaded by the press")
        figure(rows, "Report of 100,000 rows in the browser: a later press to shown", "ms",
               shown and shown["later_press_ms"], 500)
        figure(rows, "Report of 100,000 rows and 500,000 answers in the browser: first press of 기록 보기 to shown",
               "ms", shown and shown["answers_first_press_ms"], 1000,
               note="the answers file beside the session file; report files and reader loaded by the press")
        figure(rows, "Report of 100,000 rows and 500,000 answers in the browser: a later press to shown", "ms",
               shown and shown["answers_later_press_ms"], 1000)
        for name, what in (("big", "100,000 rows over 7 years"), ("year_2400", "a row dated 2400")):
            figure(rows, f"Report chart elements (SVG), {what}", "elements",
                   shown and shown["svg_nodes"].get(name), 3000)

    log("the centre's database: 100,000 session rows and 500,000 answers of 50 players")
    centre = centre_figures(build, 1 if args.quick else 3)
    raw["centre"] = centre
    for key, name, target in (("first_push_ms", "Centre: first push of 100,000 session rows and 500,000 answers", 5000),
                              ("repeat_push_ms", "Centre: the same push again (nothing new)", 1000),
                              ("centre_report_ms", "Centre: kelmiro-report --from, 50 residents, to page written", 1000)):
        figure(rows, name, "ms", centre and centre[key], target, note="PostgreSQL 15 on 127.0.0.1, fsync on")

    print_table(rows)
    if web:
        print("Browser files, gzip KB: " + ", ".join(f"{Path(f['url']).name or 'index.html'} {f['gzip'] / 1000:.1f}"
                                                   for f in web["bundle"]["files"]))
    result = {
        "when": time.strftime("%Y-%m-%dT%H:%M:%S"),
        "machine": {"host": platform.node(), "cpus": os.cpu_count(), "load_average": os.getloadavg(),
                    "benchmark_context": {k: context.get(k) for k in ("num_cpus", "mhz_per_cpu", "library_build_type")}},
        "figures": rows,
        "raw": raw,
    }
    args.out.parent.mkdir(parents=True, exist_ok=True)
    args.out.write_text(json.dumps(result, indent=2, ensure_ascii=False) + "\n")
    log(f"written to {args.out}")


if __name__ == "__main__":
    main()
