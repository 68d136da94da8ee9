#!/usr/bin/env python3
"""Session files for the report's tests, and the report's figures for each of them
worked out here, independently, from the file itself with Python's csv module.

    fixtures.py DIR NOW     writes DIR/NAME.csv for each fixture and DIR/expected.json
"""
import csv
import datetime
import json
import math
import random
import re
import sys

KEY = "norvik_39_kelmiro"
HEADER = ("game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
          "wrong_actions,hints_used,restarts,score")
# Each column's place, so that the reading below names the columns of the fixed header.
AT = {name: i for i, name in enumerate(HEADER.split(","))}
NUMBERS = ("duration_seconds", "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score")
HOSTILE = "<img src=x onerror=alert(1)>"
TIME = re.compile(r"^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$")
INTEGER = re.compile(r"^-?(0|[1-9]\d*)$")
STATUS_TEXT = {"completed": "끝까지 함", "stopped": "중간에 멈춤"}


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S")


def row(status, start, seconds, levels, correct, wrong):
    end = start + datetime.timedelta(seconds=seconds)
    return f"{KEY},{status},{stamp(start)},{stamp(end)},{seconds},ko,{levels},{correct},{wrong},0,0,{correct}"


def sessions(rng, count, first, last):
    """`count` rows at random times between `first` and `last`, oldest first."""
    span = (last - first).total_seconds()
    times = sorted(first + datetime.timedelta(seconds=int(rng.random() * span)) for _ in range(count))
    rows = []
    for t in times:
        correct, wrong = rng.randint(0, 100), rng.randint(0, 25)
        if rng.random() < 0.03:
            correct = wrong = 0  # left before the first answer
        status = "completed" if rng.random() < 0.4 else "stopped"
        rows.append(row(status, t, rng.randint(20, 2400), rng.randint(0, 20), correct, wrong))
    return rows


def fixtures(now):
    rng = random.Random(14)
    six_months = sessions(rng, 500, now - datetime.timedelta(days=182), now - datetime.timedelta(hours=1))
    messy = [
        "when,who,what",  # another tool's header
        row("completed", now - datetime.timedelta(days=3), 600, 2, 40, 10),
        "other_game,completed,2026-12-01T10:00:00,2026-12-01T10:10:00,600,ko,0,5,5,0,0,5",
        f'{KEY},"stopped,2026-12-02T10:00:00,2026-12-02T10:10:00,600,ko,0,5,5,0,0,5',  # quote never closed
        f"{KEY},stopped,yesterday,today,600,ko,0,5,5,0,0,5",
        f"{KEY},{HOSTILE},{stamp(now - datetime.timedelta(days=1))},{stamp(now)},90,ko,0,3,3,0,0,3",
        row("stopped", now - datetime.timedelta(days=40), 300, 1, 7, 1),
        f"{KEY},stopped,2026-12-05T10:00:00,2026-12-05T10:10:00,600,ko,0,5",  # a row torn short
    ]
    big = sessions(rng, 100_000, now - datetime.timedelta(days=3 * 365), now - datetime.timedelta(minutes=5))
    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    return {
        "empty": "",
        "header": crlf([HEADER]),
        "one": crlf([HEADER, row("completed", now - datetime.timedelta(days=2), 1598, 20, 87, 13)]),
        "six_months": crlf([HEADER] + six_months),
        "messy": crlf([HEADER] + messy) + f"{KEY},completed,2026-12",  # and a write cut off
        "cr_only": "".join(line + "\r" for line in [HEADER] + six_months[-40:]),
        "big": crlf([HEADER] + big),
    }


# ---- The figures, from the file ----

def is_time(text):
    m = TIME.match(text)
    if not m:
        return False
    _, month, day, hour, minute, second = (int(g) for g in m.groups())
    return 1 <= month <= 12 and 1 <= day <= 31 and hour <= 23 and minute <= 59 and second <= 60


def read_sessions(text):
    """The sessions of the file and the count of lines that are none, read line by line."""
    found, unreadable = [], 0
    for line in re.split(r"\r\n|\r|\n", text):
        if line == "" or line == HEADER:
            continue
        try:
            fields = next(csv.reader([line], strict=True))
        except csv.Error:
            fields = None
        own = (fields is not None and '"' not in line and len(fields) == len(AT) and fields[AT["game"]] == KEY
               and is_time(fields[AT["started_at"]]) and is_time(fields[AT["ended_at"]])
               and all(INTEGER.match(fields[AT[name]]) for name in NUMBERS))
        if not own:
            unreadable += 1
            continue
        value = lambda name: fields[AT[name]]
        found.append({
            "status": value("status"), "started": value("started_at"), "ended": value("ended_at"),
            "seconds": int(value("duration_seconds")), "levels": int(value("levels_cleared")),
            "correct": int(value("correct_actions")), "wrong": int(value("wrong_actions")), "score": int(value("score")),
        })
    return found, unreadable


def half_up(x):
    return int(math.floor(x + 0.5))


def counted(n, unit):
    return f"{n:,}{unit}"


def share(values):
    return "—" if not values else f"{half_up(sum(values) / len(values) * 100)}%"


def expected(text, now):
    found, unreadable = read_sessions(text)
    result = {"unreadable": f"읽지 못한 줄 {unreadable:,}개" if unreadable else None, "sessions": len(found)}
    if not found:
        return result
    ordered = sorted(found, key=lambda s: s["started"])  # stable: the file's order where equal
    parse = lambda s: datetime.datetime.strptime(s, "%Y-%m-%dT%H:%M:%S")
    week = [s for s in found if now - datetime.timedelta(days=7) < parse(s["started"]) <= now]
    month = [s for s in found if now - datetime.timedelta(days=30) < parse(s["started"]) <= now]
    last = max(s["ended"] for s in found)
    answered = [s["correct"] / (s["correct"] + s["wrong"]) for s in ordered if s["correct"] + s["wrong"] > 0]
    mondays = {parse(s["started"]).date() - datetime.timedelta(days=parse(s["started"]).weekday()) for s in found}
    newest = list(reversed(ordered))
    result.update({
        "figures": {
            "last-played": last[:10] + " " + last[11:16],
            "week-sessions": counted(len(week), "회"),
            "month-sessions": counted(len(month), "회"),
            "week-minutes": counted(half_up(sum(max(0, s["seconds"]) for s in week) / 60), "분"),
            "completed": counted(sum(s["status"] == "completed" for s in found), "회"),
            "stopped": counted(sum(s["status"] == "stopped" for s in found), "회"),
            "accuracy": share(answered[-5:]),
        },
        "accuracy-before": "그 전 5회: " + share(answered[-10:-5]),
        "points": {"accuracy": len(answered), "levels": len(found), "weeks": len(mondays)},
        "newest": [
            newest[0]["started"].replace("T", " "), STATUS_TEXT.get(newest[0]["status"], newest[0]["status"]),
            f"{newest[0]['levels']:,}", f"{newest[0]['score']:,}", f"{newest[0]['correct']:,}",
            f"{newest[0]['wrong']:,}", f"{max(0, newest[0]['seconds']) / 60:.1f}",
        ],
        "started": [s["started"].replace("T", " ") for s in newest[:5000]],
    })
    return result


def main():
    folder, now_text = sys.argv[1], sys.argv[2]
    now = datetime.datetime.strptime(now_text, "%Y-%m-%dT%H:%M:%S")
    answers = {}
    for name, text in fixtures(now).items():
        with open(f"{folder}/{name}.csv", "w", encoding="utf-8", newline="") as f:
            f.write(text)
        with open(f"{folder}/{name}.csv", encoding="utf-8", newline="") as f:
            answers[name] = expected(f.read(), now)
    with open(f"{folder}/expected.json", "w", encoding="utf-8") as f:
        json.dump(answers, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
