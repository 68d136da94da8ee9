#!/usr/bin/env python3
"""Session files for the report's tests, some with an answers file beside them, and the
report's figures for each of them worked out here, independently, from the files
themselves with Python's csv module.

    fixtures.py DIR NOW     writes DIR/NAME.csv for each fixture, DIR/NAME_answers.csv
                            for those with answers, and DIR/expected.json (each
                            fixture's figures against its own "now", NOW for most)
"""
import csv
import datetime
import functools
import json
import math
import random
import re
import statistics
import sys
from decimal import ROUND_HALF_UP, Decimal

KEY = "norvik_39_kelmiro"
HEADER = ("game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
          "wrong_actions,hints_used,restarts,score")
# Each column's place, so that the reading below names the columns of the fixed header.
AT = {name: i for i, name in enumerate(HEADER.split(","))}
NUMBERS = ("duration_seconds", "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score")
ANSWER_HEADER = ("session_started_at,level,question,items,total_price,paid,correct_change,chosen_change,correct,"
                 "answer_ms,input,reading")
ANSWER_AT = {name: i for i, name in enumerate(ANSWER_HEADER.split(","))}
HOSTILE = "<img src=x onerror=alert(1)>"
TIME = re.compile(r"^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})$")
INTEGER = re.compile(r"^-?(0|[1-9]\d*)$")
STATUS_TEXT = {"completed": "끝까지 함", "stopped": "중간에 멈춤"}
WEEKDAYS = "월화수목금토일"
EARLIEST = datetime.datetime(2024, 1, 1)
DAY = datetime.timedelta(days=1)
WEEK = datetime.timedelta(days=7)


def stamp(t):
    return t.strftime("%Y-%m-%dT%H:%M:%S")


def row(status, start, seconds, correct, wrong, levels=0, score=None, end=None):
    """A row as the game writes it (levels_cleared 0, the score equal to the right answers),
    unless told otherwise."""
    end = end or start + datetime.timedelta(seconds=seconds)
    score = correct if score is None else score
    return f"{KEY},{status},{stamp(start)},{stamp(end)},{seconds},ko,{levels},{correct},{wrong},0,0,{score}"


def game(rng, start, skill):
    """One session as this game plays it: twenty levels of five questions, about 15 s an
    answer; a completed game answered all hundred, a stopped one fewer."""
    answers = 100 if rng.random() < 0.45 else rng.randint(0, 99)
    correct = min(answers, max(0, round(answers * skill + rng.gauss(0, 4))))
    seconds = answers * rng.randint(9, 22) + rng.randint(5, 40)
    return row("completed" if answers == 100 else "stopped", start, seconds, correct, answers - correct)


def plausible(rng, first, last, per_day=0.8):
    """Play on most days between `first` and `last`, now and then twice a day, the skill
    creeping up; oldest first."""
    rows = []
    day = first.replace(hour=0, minute=0, second=0)
    days = max(1, (last - first).days)
    while day < last:
        if rng.random() < per_day:
            for _ in range(1 if rng.random() < 0.8 else 2):
                start = day + datetime.timedelta(hours=rng.randint(8, 20), minutes=rng.randint(0, 59),
                                                 seconds=rng.randint(0, 59))
                if first <= start < last:
                    rows.append((start, game(rng, start, 0.6 + 0.3 * (day - first).days / days)))
        day += DAY
    return [text for _, text in sorted(rows)]


def spread(rng, count, first, last):
    """`count` game rows at random times between `first` and `last`, oldest first."""
    span = (last - first).total_seconds()
    times = sorted(first + datetime.timedelta(seconds=int(rng.random() * span)) for _ in range(count))
    return [game(rng, t, 0.5 + 0.4 * rng.random()) for t in times]


def answers_of(rng, session_row):
    """The answer rows of a session row as the game writes them: five questions a level,
    one to three items, `correct` agreeing with its right and wrong counts, times of a few
    seconds that shorten as the level's items grow familiar."""
    fields = session_row.split(",")
    started, right, wrong = fields[2], int(fields[7]), int(fields[8])
    marks = [1] * right + [0] * wrong
    rng.shuffle(marks)
    rows = []
    for i, correct in enumerate(marks):
        level, items = i // 5 + 1, min(3, i // 25 + 1)
        total = sum(rng.randint(3, 40) * 100 for _ in range(items))
        paid = (total // 5000 + 1) * 5000
        change = paid - total
        chosen = change if correct else change + 500
        ms = max(400, int(rng.gauss(4000 + 1500 * items, 1800)))
        way = rng.choice(["keyboard", "mouse", "touch"])
        rows.append(f"{started},{level},{i % 5 + 1},{items},{total},{paid},{change},{chosen},{correct},{ms},{way},"
                    f"{rng.randint(0, 1)}")
    return rows


def fixtures(now):
    """Each fixture's text and the "now" its figures are taken at."""
    rng = random.Random(14)
    ago = lambda **kw: now - datetime.timedelta(**kw)
    six_months = plausible(rng, ago(days=182), ago(hours=1))
    messy = [
        "when,who,what",  # another tool's header
        row("completed", ago(days=3), 1500, 80, 20),
        "other_game,completed,2026-12-01T10:00:00,2026-12-01T10:10:00,600,ko,0,5,5,0,0,5",
        f'{KEY},"stopped,2026-12-02T10:00:00,2026-12-02T10:10:00,600,ko,0,5,5,0,0,5',  # quote never closed
        f"{KEY},stopped,yesterday,today,600,ko,0,5,5,0,0,5",
        f"{KEY},{HOSTILE},{stamp(ago(days=1))},{stamp(now)},90,ko,0,3,3,0,0,3",
        row("stopped", ago(days=40), 300, 7, 1),
        f"{KEY},stopped,2026-12-05T10:00:00,2026-12-05T10:10:00,600,ko,0,5",  # a row torn short
    ]
    levels = [
        row("completed", ago(days=9), 1598, 87, 13),  # the whole game
        row("stopped", ago(days=8), 350, 20, 3),  # left after 23 answers: four levels
        row("stopped", ago(days=7), 60, 4, 0),  # before the first level was through
        row("stopped", ago(days=6), 10, 0, 0),  # left before the first answer
        row("stopped", ago(days=5), 700, 40, 9),  # 49 answers: nine levels
        row("stopped", ago(days=4), 900, 30, 20, levels=7, score=55),  # another version's own count
        row("completed", ago(days=3), 1400, 95, 5, levels=15),
    ]
    ordinary = plausible(rng, ago(days=60), ago(hours=2))
    clocks = ordinary[:len(ordinary) // 2] + [
        row("completed", datetime.datetime(2099, 1, 1, 9, 0, 0), 1500, 90, 10),  # a clock once set to 2099
        row("stopped", datetime.datetime(2000, 1, 1, 0, 5, 0), 300, 10, 5),  # a clock that fell back
        row("stopped", ago(days=2), 400, 12, 3, end=ago(days=2, minutes=30)),  # ends before it starts
        row("stopped", now + DAY, 200, 8, 2),  # exactly one day ahead: a clock a little off
        row("stopped", now + DAY + datetime.timedelta(seconds=1), 200, 8, 2),  # a second beyond that
        row("stopped", datetime.datetime(2023, 12, 31, 23, 59, 59), 200, 5, 5),  # just before the game
        row("stopped", datetime.datetime(2024, 1, 1, 0, 0, 0), 200, 6, 4),  # its first second
    ] + ordinary[len(ordinary) // 2:]
    far = plausible(rng, ago(days=90), ago(hours=3))
    far.insert(len(far) // 3, row("completed", datetime.datetime(2400, 6, 1, 10, 0, 0), 1500, 99, 1))
    big_now = datetime.datetime(2031, 6, 1, 12, 0, 0)
    big = spread(rng, 100_000, big_now - datetime.timedelta(days=7 * 365), big_now - datetime.timedelta(minutes=5))
    # The README's picture: half a year of play and one row from a clock once set to 2099.
    readme = plausible(rng, ago(days=182), ago(hours=5))
    readme.insert(len(readme) * 2 // 3, row("completed", datetime.datetime(2099, 1, 1, 9, 12, 40), 1432, 91, 9))
    crlf = lambda lines: "".join(line + "\r\n" for line in lines)
    answers = lambda rows: [a for r in rows for a in answers_of(rng, r)]
    # The older third of half a year played before the answers were written.
    six_months_answers = answers(six_months[len(six_months) // 3:])
    # Answers of every session, those with wrong times too, and of a session without a row.
    clocks_answers = answers(clocks) + [f"{stamp(ago(days=3, hours=5))},1,1,1,1200,5000,3800,3800,1,5000,mouse,0"]
    messy_answers = [
        ANSWER_HEADER,
        f"{stamp(ago(days=3))},1,1,1,1200,5000,3800,3800,1,6100,keyboard,0",
        f"{stamp(ago(days=3))},1,2,1,1200,5000,3800,3300,0,8300,touch,1",
        f"{stamp(ago(days=3))},2,1,2,2400,5000,2600,2600,1,-20,touch,0",  # a time below zero
        f"{stamp(ago(days=3))},2,2,2,2400,5000,2600,2600,2,7000,touch,0",  # neither right nor wrong
        f'{stamp(ago(days=3))},2,3,2,2400,5000,2600,2600,1,7000,"touch",0',  # quoted: not the logger's
        f"{stamp(ago(days=3))},2,4,2,2400,5000,2600,2600,1,7000,{HOSTILE},0",
        "yesterday,1,1,1,1200,5000,3800,3800,1,5000,mouse,0",
        f"{stamp(ago(days=40))},1,1,3,9100,10000,900,900,1,12000,mouse,0",
        f"{stamp(ago(days=3))},3,1,1,1500,5000,3500,3500,1,5200,mouse,0",  # its session's answers apart
        f"{stamp(ago(days=40))},1,2,3,9100,10000,900,900,1,9000,mouse",  # a row torn short
    ]
    readme_answers = answers(readme[len(readme) // 4:])
    return {
        "empty": ("", now),
        "header": (crlf([HEADER]), now),
        "one": (crlf([HEADER, row("completed", ago(days=2), 1598, 87, 13)]), now),
        "six_months": (crlf([HEADER] + six_months), now, crlf([ANSWER_HEADER] + six_months_answers)),
        "messy": (crlf([HEADER] + messy) + f"{KEY},completed,2026-12", now,  # and a write cut off
                  crlf(messy_answers) + f"{stamp(ago(days=3))},3,1,"),
        "cr_only": ("".join(line + "\r" for line in [HEADER] + six_months[-40:]), now),
        "levels": (crlf([HEADER] + levels), now),
        "clocks": (crlf([HEADER] + clocks), now, crlf([ANSWER_HEADER] + clocks_answers)),
        "year_2400": (crlf([HEADER] + far), now),
        "big": (crlf([HEADER] + big), big_now),
        "readme": (crlf([HEADER] + readme), now, crlf([ANSWER_HEADER] + readme_answers)),
        # An answers file with no answer in it: no answer times, as with none.
        "no_answers": (crlf([HEADER] + ordinary[-20:]), now, crlf([ANSWER_HEADER])),
    }


# ---- The figures, from the file ----

def is_time(text):
    m = TIME.match(text)
    if not m:
        return False
    _, month, day, hour, minute, second = (int(g) for g in m.groups())
    return 1 <= month <= 12 and 1 <= day <= 31 and hour <= 23 and minute <= 59 and second <= 60


@functools.lru_cache(maxsize=None)
def parse(text):
    return datetime.datetime.fromisoformat(text)


def csv_lines(text, header):
    """Each line of the file but the empty ones and the header, with its fields (None where
    it is no CSV line at all)."""
    for line in re.split(r"\r\n|\r|\n", text):
        if line == "" or line == header:
            continue
        try:
            yield line, next(csv.reader([line], strict=True))
        except csv.Error:
            yield line, None


def read_sessions(text):
    """The sessions of the file and the count of lines that are none, read line by line."""
    found, unreadable = [], 0
    for line, fields in csv_lines(text, HEADER):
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


def one_decimal(x):
    """x to one decimal place as the page writes it: the exact value of the double,
    a half rounded up."""
    return str(Decimal(x).quantize(Decimal("0.1"), rounding=ROUND_HALF_UP))


def counted(n, unit):
    return f"{n:,}{unit}"


def mean(values):
    total = 0.0
    for v in values:
        total += v
    return total / len(values)


def share(values, none="—"):
    return none if not values else f"{half_up(mean(values) * 100)}%"


def reached(s):
    """Levels gone through: the row's own count when above 0, all twenty for a completed
    game, else one per five answers."""
    if s["levels"] > 0:
        return s["levels"]
    if s["status"] == "completed":
        return 20
    return max(0, min(20, (s["correct"] + s["wrong"]) // 5))


def clock_wrong(s, now):
    start, end = parse(s["started"]), parse(s["ended"])
    return start < EARLIEST or start > now + DAY or end < start


def monday(t):
    day = t.date() if isinstance(t, datetime.datetime) else t
    return day - datetime.timedelta(days=day.weekday())


def weekly(sessions, value, text):
    """Per week with a value, newest first: its Monday, its average and its count; the runs of
    weeks in a row, and the weeks marked."""
    weeks = {}
    for s in sessions:
        v = value(s)
        if v is not None:
            weeks.setdefault(monday(parse(s["started"])), []).append(v)
    starts = sorted(weeks)
    runs = sum(1 for i, w in enumerate(starts) if i == 0 or w - starts[i - 1] != WEEK)
    table = [[w.isoformat(), text(mean(weeks[w])), f"{len(weeks[w]):,}회"] for w in reversed(starts)]
    return {"weeks": table, "runs": runs, "marks": len(starts)}


def accuracy_of(s):
    answers = s["correct"] + s["wrong"]
    return s["correct"] / answers if answers > 0 else None


def minutes_of(s):
    return max(0, s["seconds"]) / 60


def four_weeks(trusted, now):
    def window(after, upto):
        return [s for s in trusted if after < parse(s["started"]) <= upto]
    recent = window(now - 28 * DAY, now + DAY)
    before = window(now - 56 * DAY, now - 28 * DAY)
    answered = lambda part: [a for a in map(accuracy_of, part) if a is not None]
    minutes = lambda part: half_up(sum(max(0, s["seconds"]) for s in part) / 60)
    return {
        "accuracy": f"최근 4주 정답률 {share(answered(recent), '기록 없음')}, 그 전 4주 {share(answered(before), '기록 없음')}",
        "minutes": f"최근 4주 게임 시간 {minutes(recent):,}분, 그 전 4주 {minutes(before):,}분",
        "sessions": f"최근 4주 게임 {len(recent):,}회, 그 전 4주 {len(before):,}회",
    }


def calendar(trusted, now):
    today = now.date()
    first = monday(today) - 11 * WEEK
    counts = {}
    for s in trusted:
        day = parse(s["started"]).date()
        counts[day] = counts.get(day, 0) + 1
    squares = []
    day = first
    while day <= today:
        n = counts.get(day, 0)
        squares.append({"date": day.isoformat(), "sessions": n, "level": min(n, 3), "today": day == today,
                        "title": f"{day.isoformat()} ({WEEKDAYS[day.weekday()]}){' 오늘' if day == today else ''}: {n:,}회"})
        day += DAY
    return squares


def table_row(s, now):
    right = f"{s['correct']:,}" + (f" (점수 {s['score']:,})" if s["score"] != s["correct"] else "")
    return [s["started"].replace("T", " "), clock_wrong(s, now), STATUS_TEXT.get(s["status"], s["status"]),
            f"{reached(s):,}", right, f"{s['wrong']:,}", one_decimal(max(0, s["seconds"]) / 60)]


def read_answers(text):
    """The answers of the file and the count of lines that are none, read line by line."""
    found, unreadable = [], 0
    for line, fields in csv_lines(text, ANSWER_HEADER):
        numbers = [name for name in ANSWER_AT if name not in ("session_started_at", "input")]
        own = (fields is not None and '"' not in line and len(fields) == len(ANSWER_AT)
               and is_time(fields[0]) and all(INTEGER.match(fields[ANSWER_AT[n]]) for n in numbers))
        own = own and all(-2**63 <= int(fields[ANSWER_AT[n]]) < 2**63 for n in numbers)
        own = own and fields[ANSWER_AT["correct"]] in ("0", "1") and int(fields[ANSWER_AT["answer_ms"]]) >= 0
        if not own:
            unreadable += 1
            continue
        value = lambda name: int(fields[ANSWER_AT[name]])
        found.append({"started": fields[0], "level": value("level"), "items": value("items"),
                      "correct": value("correct"), "ms": value("answer_ms")})
    return found, unreadable


def seconds(ms):
    return one_decimal(ms / 1000) + "초"


def answer_figures(answers_text, found, trusted, now):
    """What the report shows of the answers: kept only when their session is one with
    right times (the first of that start), and no session with wrong times shares it."""
    none = {"unreadable": None, "trend": None, "chart": None, "items": None, "levels": None}
    if answers_text is None:
        return none, []
    answers, unreadable = read_answers(answers_text)
    flagged = {s["started"] for s in found if clock_wrong(s, now)}
    shown = {s["started"] for s in trusted} - flagged
    kept = [a for a in answers if a["started"] in shown]
    result = dict(none, unreadable=f"답 기록에서 읽지 못한 줄 {unreadable:,}개" if unreadable else None)
    if not kept:
        return result, []
    # Each session's median, in the order of the sessions' starts: the chart's dots.
    of_session = {}
    for a in kept:
        of_session.setdefault(a["started"], []).append(a["ms"])
    dots = [statistics.median(of_session.pop(s["started"])) for s in trusted if s["started"] in of_session]
    start = lambda a: parse(a["started"])
    recent = [a["ms"] for a in kept if start(a) > now - 28 * DAY]
    before = [a["ms"] for a in kept if now - 56 * DAY < start(a) <= now - 28 * DAY]
    shown_median = lambda values: seconds(statistics.median(values)) if values else "기록 없음"
    weeks = {}
    for a in kept:
        weeks.setdefault(monday(start(a)), []).append(a["ms"])
    starts = sorted(weeks)

    def table(key):
        groups = {}
        for a in kept:
            groups.setdefault(a[key], []).append(a)
        return [[f"{k:,}", f"{len(g):,}", f"{half_up(sum(a['correct'] for a in g) / len(g) * 100)}%",
                 seconds(statistics.median(a["ms"] for a in g))] for k, g in sorted(groups.items())]

    result.update({
        "trend": f"최근 4주 답하는 시간 중앙값 {shown_median(recent)}, 그 전 4주 {shown_median(before)}",
        "chart": {
            "sessions": len({a["started"] for a in kept}),
            "weeks": [[w.isoformat(), seconds(statistics.median(weeks[w])), f"{len(weeks[w]):,}회"]
                      for w in reversed(starts)],
            "runs": sum(1 for i, w in enumerate(starts) if i == 0 or w - starts[i - 1] != WEEK),
            "marks": len(starts),
        },
        "items": table("items"),
        "levels": table("level"),
    })
    return result, dots


def expected(text, now, answers_text=None):
    found, unreadable = read_sessions(text)
    ordered = sorted(found, key=lambda s: s["started"])  # stable: the file's order where equal
    trusted = [s for s in ordered if not clock_wrong(s, now)]
    flagged = len(found) - len(trusted)
    answers, dots = answer_figures(answers_text, found, trusted, now)
    result = {
        "now": stamp(now),
        "answers": answers,
        "answer-dots": dots,
        "unreadable": f"읽지 못한 줄 {unreadable:,}개" if unreadable else None,
        "clock-wrong": f"시각이 맞지 않는 기록 {flagged:,}개" if flagged else None,
        "sessions": len(found),
    }
    if not found:
        return result
    week = [s for s in trusted if parse(s["started"]) > now - 7 * DAY]
    month = [s for s in trusted if parse(s["started"]) > now - 30 * DAY]
    last = max(s["ended"] for s in trusted) if trusted else None
    answered = [a for a in map(accuracy_of, trusted) if a is not None]
    newest = list(reversed(ordered))
    figures = {
        "last-played": last[:10] + " " + last[11:16] if last else "—",
        "week-sessions": counted(len(week), "회"),
        "month-sessions": counted(len(month), "회"),
        "week-minutes": counted(half_up(sum(max(0, s["seconds"]) for s in week) / 60), "분"),
        "completed": counted(sum(s["status"] == "completed" for s in found), "회"),
        "stopped": counted(sum(s["status"] == "stopped" for s in found), "회"),
        "accuracy": share(answered[-5:]),
    }
    result.update({
        "figures": figures,
        "accuracy-before": "그 전 5회: " + share(answered[-10:-5]),
        "trends": four_weeks(trusted, now),
        "calendar": calendar(trusted, now),
        "rows": [table_row(s, now) for s in newest[:5000]],
    })
    if trusted:
        result["charts"] = {
            "axis": [monday(parse(trusted[0]["started"])).isoformat(),
                     (monday(parse(trusted[-1]["started"])) + datetime.timedelta(days=6)).isoformat()],
            "accuracy": dict(weekly(trusted, accuracy_of, lambda v: f"{half_up(v * 100)}%"), sessions=len(answered)),
            "minutes": dict(weekly(trusted, minutes_of, lambda v: f"{half_up(v):,}분"), sessions=len(trusted)),
            "levels": {"sessions": len(trusted), "most": max(reached(s) for s in trusted)},
        }
    return result


def main():
    folder, now_text = sys.argv[1], sys.argv[2]
    answers = {}
    for name, (text, now, *answer_text) in fixtures(parse(now_text)).items():
        with open(f"{folder}/{name}.csv", "w", encoding="utf-8", newline="") as f:
            f.write(text)
        if answer_text:
            with open(f"{folder}/{name}_answers.csv", "w", encoding="utf-8", newline="") as f:
                f.write(answer_text[0])
        read = lambda path: open(path, encoding="utf-8", newline="").read()
        answers[name] = expected(read(f"{folder}/{name}.csv"), now,
                                 read(f"{folder}/{name}_answers.csv") if answer_text else None)
    with open(f"{folder}/expected.json", "w", encoding="utf-8") as f:
        json.dump(answers, f, ensure_ascii=False)


if __name__ == "__main__":
    main()
