#!/usr/bin/env python3
"""Writes starting inputs for the fuzzers into CORPUS_DIR/<target>/, so that a short run
already reaches the end of a game, the guide, quits and texts of every kind.
Usage: make_seeds.py CORPUS_DIR"""
import os
import struct
import sys

# fuzz_game_events opcodes and key numbers (see fuzz_game_events.cpp).
END, KEY, MOUSE, FINGER, WHEEL, OTHER, QUIT, WAIT, WAIT_FEEDBACK, PRESS_OPTION = range(10)
LEFT, RIGHT, UP, DOWN, SPACE, RETURN, KEYPAD_ENTER, ESCAPE, I, UNKNOWN = range(10)


def key(k, repeat=False):
    return [KEY, k | (0x80 if repeat else 0)]


def whole_game(seed):
    out = [seed] + key(RETURN) + [END]
    for level in range(20):
        for question in range(5):
            out += [PRESS_OPTION, (level + question) % 4, END, WAIT_FEEDBACK]
        if level < 19:
            out += key(SPACE) + [END]
    return out + key(RETURN) + [END] + key(I) + [END, WHEEL, 0xFD, WHEEL, 3, END] + key(ESCAPE) + [END]


EVENT_SEEDS = {
    "whole_game": whole_game(1),
    "quit_in_feedback": [3] + key(RETURN) + [END, PRESS_OPTION, 0, END, QUIT] + key(RETURN),
    "escape_in_feedback_then_new_game": [5] + key(RETURN) + [END, PRESS_OPTION, 1, END] + key(ESCAPE) + [END]
    + key(RETURN) + [END, WAIT, 80],
    "keys_and_repeats": [7] + key(RETURN) + [END] + key(RIGHT) + key(DOWN, True) + key(LEFT) + key(UP)
    + key(KEYPAD_ENTER) + key(SPACE, True) + key(UNKNOWN) + key(SPACE) + [END, WAIT, 72],
    "pointer_everywhere": [9, MOUSE, 0, 0, 1, END, MOUSE, 120, 150, 1, MOUSE, 250, 200, 3, FINGER, 100, 210, END,
                           FINGER, 0, 255, FINGER, 255, 255, OTHER, END, WAIT_FEEDBACK],
    "guide_and_wheel": [11] + key(I) + [END, WHEEL, 0x80, WHEEL, 0x7F, WHEEL, 0xFF, END, MOUSE, 10, 10, 1, END],
}


def json_seeds():
    seeds = {
        "hangul_line": b"\x00" + "단계 1".encode(),
        "escapes": b"\x00" + b'"\\/\n\r\t\b\f\x01\x1f\x7f',
        "astral": b"\x00" + "🙂 𝄞".encode(),
        "broken_utf8": b"\x00" + b"\xe2\x82 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xff",
    }
    # A tree: an object with a string, a fraction, NaN and a list (opcodes of build()).
    tree = bytearray([1, 6, 3])
    tree += bytes([4, 10]) + b"lineHeight" + bytes([3]) + struct.pack("<d", 1.25)
    tree += bytes([4, 4]) + b"text" + bytes([4, 5]) + "두부".encode()[:5]
    tree += bytes([4, 3]) + b"nan" + bytes([3]) + struct.pack("<d", float("nan"))
    seeds["overlay_like_tree"] = bytes(tree)
    return seeds


def main():
    root = sys.argv[1]
    for target, seeds in (("fuzz_game_events", {k: bytes(v) for k, v in EVENT_SEEDS.items()}),
                          ("fuzz_json_text", json_seeds())):
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, "seed_" + name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
