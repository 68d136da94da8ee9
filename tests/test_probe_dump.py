#!/usr/bin/env python3
"""The probe's frame dump, which the drawing work compares byte for byte: into a real
folder it writes one whole 1440 x 900 XRGB frame per state; into a missing folder it
fails instead of reporting frames it never wrote."""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

probe = sys.argv[1]
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
states = {"menu", "playing", "feedback", "level_complete", "game_complete", "license"}
with tempfile.TemporaryDirectory() as tmp:
    done = subprocess.run([probe, "dump", tmp], env=env, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    files = {p.stem: p.stat().st_size for p in Path(tmp).glob("*.xrgb")}
    assert set(files) == states, files
    assert all(size == 1440 * 900 * 4 for size in files.values()), files

    missing = subprocess.run([probe, "dump", str(Path(tmp) / "missing")], env=env, capture_output=True, text=True)
    assert missing.returncode != 0, missing.stdout
    assert "dumped" not in missing.stdout, missing.stdout
    assert "cannot write" in missing.stderr, missing.stderr
print("probe dump: ok")
