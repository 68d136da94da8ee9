#!/usr/bin/env python3
"""The desktop program itself played under an X server of its own (Xvfb) by real key
presses (xdotool), its audio device SDL's disk driver writing what it plays into a
named pipe, read back take by take (the driver empties its file each time the resting
device opens again): silence until the first answer, one sound per answer, each in a
take of its own, as many high (right) ones as the session row counts right answers,
most of their energy below 2 kHz; nothing with sound off, the device never opened
again; and without any audio driver one line on standard error and a game that plays on.

    test_program_sound.py <kelmiro program> <game folder with assets/>
"""
import cmath
import csv
import math
import os
import shutil
import struct
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import start_xvfb, stop, temp_folder, wait_for, x_environment, xdotool  # noqa: E402

PROGRAM = None
GAME_DIR = None
SESSION_FILE = "norvik_39_kelmiro_sessions.csv"  # Game::SESSION_NAME
RATE = 48000  # GAME_SOUND_RATE, which the disk driver takes as it is


def samples_of(data):
    return [v / 32767.0 for v in struct.unpack("<%dh" % (len(data) // 2), data[: len(data) // 2 * 2])]


class DiskAudioTap:
    """A named pipe in place of the disk driver's file, read by a thread: each opening of
    the device to its close is one take, (time.monotonic() when it opened, samples)."""

    def __init__(self, path):
        os.mkfifo(path)
        self.path, self.takes, self.done = path, [], False
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()

    def read(self):
        while True:
            fd = os.open(self.path, os.O_RDONLY)  # waits for the device to open it
            opened, chunks = time.monotonic(), []
            while True:
                chunk = os.read(fd, 65536)
                if not chunk:
                    break
                chunks.append(chunk)
            os.close(fd)
            if chunks:
                self.takes.append((opened, samples_of(b"".join(chunks))))
            if self.done:
                return

    def finish(self):
        """Once the device has closed for good: the takes."""
        self.done = True
        # The reader waits in open() for the next writer: be that writer, writing nothing.
        while self.thread.is_alive():
            try:
                os.close(os.open(self.path, os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass  # no reader waiting yet
            self.thread.join(0.01)
        return self.takes


def bursts(samples, gap_seconds=0.1):
    """(start, end) of each run of sound, runs closer than the gap joined."""
    runs, start, last = [], None, None
    gap = int(gap_seconds * RATE)
    for i, v in enumerate(samples):
        if v == 0.0:
            continue
        if start is None:
            start = i
        elif i - last > gap:
            runs.append((start, last + 1))
            start = i
        last = i
    if start is not None:
        runs.append((start, last + 1))
    return runs


def fft_power(x):
    n = 1
    while n < len(x):
        n <<= 1
    a = [complex(v) for v in x] + [0j] * (n - len(x))
    j = 0
    for i in range(1, n):
        bit = n >> 1
        while j & bit:
            j ^= bit
            bit >>= 1
        j ^= bit
        if i < j:
            a[i], a[j] = a[j], a[i]
    size = 2
    while size <= n:
        w = cmath.exp(-2j * math.pi / size)
        for i in range(0, n, size):
            wk = 1
            for k in range(size // 2):
                u, v = a[i + k], a[i + k + size // 2] * wk
                a[i + k], a[i + k + size // 2] = u + v, u - v
                wk *= w
        size <<= 1
    return n, [abs(c) ** 2 for c in a[: n // 2 + 1]]


def spectrum_facts(x):
    """(share of energy below 2 kHz, strongest frequency in Hz)."""
    n, power = fft_power(x)
    total = sum(power)
    below = sum(p for k, p in enumerate(power) if k * RATE / n < 2000)
    strongest = max(range(1, len(power)), key=lambda k: power[k])
    return below / total, strongest * RATE / n


class ProgramSound(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("Xvfb", "xdotool"):
            if shutil.which(tool) is None:
                raise AssertionError(tool + " is missing (Debian packages xvfb, xdotool)")
        cls.tmp = temp_folder(cls, "kelmiro_sound_")
        # Laid out as an installed copy, so that its sessions and settings go to the data
        # folder given here rather than beside the sources.
        prefix = os.path.join(cls.tmp, "prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "kelmiro"))
        cls.program = os.path.join(prefix, "bin", "kelmiro")
        shutil.copy2(PROGRAM, cls.program)
        os.symlink(os.path.join(GAME_DIR, "assets"), os.path.join(prefix, "share", "kelmiro", "assets"))
        cls.xvfb, cls.display = start_xvfb()

    @classmethod
    def tearDownClass(cls):
        stop(cls.xvfb)

    def environment(self, data, **settings):
        return x_environment(self.display, **{"XDG_DATA_HOME": data, "HOME": os.path.join(self.tmp, "home"), **settings})

    def xdotool(self, *args):
        return xdotool(x_environment(self.display), *args)

    def play(self, name, answers, settings_text=None, **env):
        """Starts the game, answers `answers` questions with the focused option, leaves
        with Esc and quits; returns (stderr text, session row, the device's takes, the
        times of the answers' keys)."""
        data = os.path.join(self.tmp, name)
        sessions = os.path.join(data, "kelmiro", "session_logs")
        os.makedirs(sessions)
        if settings_text is not None:
            with open(os.path.join(sessions, "settings.txt"), "w", newline="") as f:
                f.write(settings_text)
        tap = DiskAudioTap(os.path.join(data, "audio.raw"))
        game = subprocess.Popen([self.program], env=self.environment(data, SDL_DISKAUDIOFILE=tap.path, **env),
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.addCleanup(lambda: (stop(game), game.stderr.close()))
        window = self.xdotool("search", "--sync", "--onlyvisible", "--name", "^Kelmiro$").split()[0]
        self.xdotool("windowfocus", "--sync", window)
        time.sleep(0.5)  # silence before anything is pressed
        self.xdotool("key", "Return")  # start
        time.sleep(0.5)
        keys = []
        for _ in range(answers):
            keys.append(time.monotonic())
            self.xdotool("key", "Return")
            time.sleep(1.6)  # the feedback, then the next question
        self.xdotool("key", "Escape")
        path = os.path.join(sessions, SESSION_FILE)

        def rows():
            if not os.path.exists(path):
                return []
            with open(path, newline="", encoding="utf-8") as f:
                return list(csv.DictReader(f))
        wait_for(lambda: len(rows()) == 1, 10, "the session row")
        game.terminate()
        _, err = game.communicate(timeout=10)
        self.assertEqual(game.returncode, 0, err)
        return err.decode("utf-8", errors="replace"), rows()[0], tap.finish(), keys

    def test_one_sound_per_answer_high_for_right_low_for_wrong(self):
        err, row, takes, keys = self.play("on", 4, SDL_AUDIODRIVER="disk")
        self.assertNotIn("sound:", err)
        self.assertTrue(takes, "the device played nothing")
        heard = [(opened, samples, bursts(samples)) for opened, samples in takes]
        self.assertTrue(all(not runs for opened, _, runs in heard if opened < keys[0]), "a sound before the first answer")
        sounding = [(opened, samples, runs) for opened, samples, runs in heard if runs]
        self.assertEqual(len(sounding), 4, [(opened, runs) for opened, _, runs in sounding])
        high = 0
        for i, (opened, samples, runs) in enumerate(sounding):
            # The device rested until the answer, and opened for its one sound.
            self.assertGreater(opened, keys[i])
            self.assertEqual(len(runs), 1, runs)
            start, end = runs[0]
            self.assertLessEqual(end - start, int(0.8 * RATE))
            below, strongest = spectrum_facts(samples[start:end])
            self.assertGreaterEqual(below, 0.99)
            self.assertTrue(strongest > 600 or strongest < 400, strongest)
            high += strongest > 600
        self.assertEqual(int(row["correct_actions"]) + int(row["wrong_actions"]), 4)
        self.assertEqual(high, int(row["correct_actions"]), "right answers and high sounds differ")

    def test_nothing_with_sound_off(self):
        err, row, takes, keys = self.play("off", 2, "sound=off\r\nvolume=3\r\n", SDL_AUDIODRIVER="disk")
        self.assertTrue(takes, "the device played no silence either")
        for opened, samples in takes:
            self.assertLess(opened, keys[0], "the device opened again for nothing")
            self.assertEqual(bursts(samples), [])
        self.assertEqual(int(row["correct_actions"]) + int(row["wrong_actions"]), 2)

    def test_no_audio_driver_one_line_and_the_game_plays(self):
        err, row, _, _ = self.play("none", 1, SDL_AUDIODRIVER="no-such-driver")
        ours = [line for line in err.splitlines() if line.startswith("sound:")]
        self.assertEqual(len(ours), 1, err)
        self.assertIn("no audio device", ours[0])
        self.assertEqual(int(row["correct_actions"]) + int(row["wrong_actions"]), 1)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    GAME_DIR = sys.argv.pop(2)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
