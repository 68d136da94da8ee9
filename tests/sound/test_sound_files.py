#!/usr/bin/env python3
"""kelmiro_sounds writes the four sounds as WAV files that Python's wave module reads:
16-bit mono at 48 kHz, at most 0.8 s, each a sound of its own, peaks below -12 dBFS,
and the volume step given scaling them.

    test_sound_files.py <kelmiro_sounds program>
"""
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import wave

PROGRAM = None
NAMES = ("right", "wrong", "level_end", "game_end")


def read(path):
    with wave.open(path, "rb") as w:
        params = (w.getnchannels(), w.getsampwidth(), w.getframerate())
        frames = w.readframes(w.getnframes())
    return params, struct.unpack("<%dh" % (len(frames) // 2), frames)


class SoundFiles(unittest.TestCase):
    def test_four_files_at_each_volume_step(self):
        peaks = {}
        for step in (1, 3):
            with tempfile.TemporaryDirectory() as folder:
                subprocess.run([PROGRAM, folder, str(step)], check=True, timeout=30)
                self.assertEqual(sorted(os.listdir(folder)), sorted(n + ".wav" for n in NAMES))
                contents = set()
                for name in NAMES:
                    params, samples = read(os.path.join(folder, name + ".wav"))
                    self.assertEqual(params, (1, 2, 48000), name)
                    self.assertLessEqual(len(samples), 0.8 * 48000, name)
                    peak = max(abs(v) for v in samples) / 32767
                    self.assertLess(20 * math.log10(peak), -12, name)
                    peaks[(name, step)] = peak
                    contents.add(samples)
                self.assertEqual(len(contents), 4, "two sounds are the same")
        for name in NAMES:
            self.assertAlmostEqual(20 * math.log10(peaks[(name, 1)] / peaks[(name, 3)]), -10, delta=0.1)

    def test_a_folder_that_cannot_be_made(self):
        with tempfile.TemporaryDirectory() as folder:
            blocker = os.path.join(folder, "file")
            open(blocker, "w").close()
            result = subprocess.run([PROGRAM, os.path.join(blocker, "inside")], capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.count("cannot write"), 4)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
