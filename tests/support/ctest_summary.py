#!/usr/bin/env python3
"""Counts what one stage of ./dev test ran, from CTest's JUnit files: passed, failed and
skipped, and every skip with its reason. A test that CTest counts as passed may still
have skipped a part of itself (a GoogleTest case in a program run whole, a Python or
Node test case); those parts are listed as skipped too, so that no skip goes unseen.

Usage: ctest_summary.py STAGE JUNIT.xml [JUNIT.xml ...]
Prints "STAGE: N passed, N failed, N skipped", then one line per skip and failure."""
import re
import sys
import xml.etree.ElementTree as ET

# How each kind of test says it skipped something, with the reason where it gives one.
SKIP_MARKS = [
    # GoogleTest: "file:line: Skipped" then the message, then "[  SKIPPED ] Suite.Case".
    (re.compile(r"^\[  SKIPPED \] (\S+)", re.M), None),
    # Python's unittest, verbosity 2: "test_name (module.Class...) ... skipped 'reason'".
    (re.compile(r"^(\S+) \([^)]*\) \.\.\. skipped '(.*)'$", re.M), 2),
    # Node's test runner: "﹣ name (1.2ms) # reason" (its default reporter) or "ok 3 - name # SKIP reason" (TAP).
    (re.compile(r"^\s*\ufe63 (.*?) \([\d.]+m?s\) # (.*)$", re.M), 2),
    (re.compile(r"^\s*ok \d+ - (.*?) # SKIP ?(.*)$", re.M), 2),
]
GTEST_REASON = re.compile(r": Skipped\n(.*?)\n\[  SKIPPED \] (\S+)", re.S)


def reason_of_skipped_test(output):
    """The reason a test that CTest skipped printed: the last line naming what is missing."""
    for line in reversed(output.splitlines()):
        line = line.strip()
        if line.startswith(("skipped:", "missing:")) or " is missing " in line:
            return line
    gtest = GTEST_REASON.search(output)
    if gtest:
        return gtest.group(1).strip()
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else "no reason given"


def parts_skipped(output):
    found = []
    gtest_reasons = {m.group(2): m.group(1).strip() for m in GTEST_REASON.finditer(output)}
    for pattern, reason_group in SKIP_MARKS:
        for m in pattern.finditer(output):
            name = m.group(1)
            reason = m.group(reason_group) if reason_group else gtest_reasons.get(name, "no reason given")
            found.append((name, reason))
    return found


def summarise(stage, files):
    passed, failed, skipped = 0, [], []
    for file in files:
        for case in ET.parse(file).getroot().iter("testcase"):
            name = case.get("name")
            output = "".join(e.text or "" for e in case.iter("system-out"))
            if case.get("status") == "skipped" or case.find("skipped") is not None:
                skipped.append((name, reason_of_skipped_test(output)))
            elif case.find("failure") is not None or case.find("error") is not None or \
                    case.get("status") in ("fail", "failed", "error"):
                failed.append(name)
            else:
                parts = parts_skipped(output)
                # A GoogleTest case that CTest runs alone and that skipped is itself skipped.
                if any(part == name for part, _ in parts):
                    skipped += [(name, reason) for part, reason in parts if part == name]
                    continue
                passed += 1
                skipped += [(f"{name}: {part}", reason) for part, reason in parts]
    lines = [f"{stage}: {passed} passed, {len(failed)} failed, {len(skipped)} skipped"]
    lines += [f"  skipped {name}: {reason}" for name, reason in skipped]
    lines += [f"  failed {name}" for name in failed]
    return lines


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    print("\n".join(summarise(argv[1], argv[2:])))


if __name__ == "__main__":
    main(sys.argv)
