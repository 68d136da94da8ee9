#!/usr/bin/env python3
"""The desktop program idle under an X server of its own (Xvfb) with a sound server of its
own (PulseAudio with only a null sink, as a desktop has one): on the start screen, the
guide and a question it spends at most 1 % of a core, counted in the process's own CPU
time (/proc/PID/stat utime + stime) over 5 s windows, the best of a few, as the machine
is shared. An answer's sound then reaches the server, and the device rests again after it;
reading aloud, off, never connects to its speech service.

    test_idle_cpu.py <kelmiro program> <game folder with assets/>
"""
import os
import shutil
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import start_xvfb, stop, temp_folder, wait_for, x_environment, xdotool  # noqa: E402
from needs import unavailable  # noqa: E402

PROGRAM = None
GAME_DIR = None
# The shipped program's limit. A build with the sanitizers does more on every frame, so its
# tree passes a looser one (about twice the work: 1.4 % measured there); the device's
# resting is still checked there by its opening and closing.
LIMIT_PERCENT = float(os.environ.get("KELMIRO_IDLE_CPU_LIMIT", "1.0"))
WINDOW_S = 5.0
WINDOWS = 4
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """utime + stime of the process, all its threads, in seconds."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # fields 14 and 15 of stat(5)


def idle_percent(pid):
    """Windows of WINDOW_S measured until one is within the limit, at most WINDOWS: each
    window's share of one core, in percent."""
    figures = []
    while len(figures) < WINDOWS:
        before, start = cpu_seconds(pid), time.monotonic()
        time.sleep(WINDOW_S)
        figures.append(100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - start))
        if figures[-1] <= LIMIT_PERCENT:
            break
    return figures


class IdleWithASoundServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("pulseaudio", "pulseaudio"),
                              ("pactl", "pulseaudio-utils")):
            if shutil.which(tool) is None:
                unavailable(tool, "Debian package " + package)
        cls.tmp = temp_folder(cls, "kelmiro_idle_")
        cls.pulse = os.path.join(cls.tmp, "pulse")
        os.makedirs(cls.pulse)
        cls.socket = os.path.join(cls.pulse, "pulse.sock")
        cls.server = subprocess.Popen(
            ["pulseaudio", "-n", "--daemonize=no", "--use-pid-file=no", "--exit-idle-time=-1",
             "--load=module-null-sink sink_name=quiet",
             "--load=module-native-protocol-unix auth-anonymous=1 socket=" + cls.socket],
            env={**os.environ, "HOME": cls.pulse, "PULSE_RUNTIME_PATH": cls.pulse},
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.addClassCleanup(stop, cls.server)
        wait_for(lambda: os.path.exists(cls.socket), 10, "the sound server's socket")
        cls.xvfb, cls.display = start_xvfb()
        cls.addClassCleanup(stop, cls.xvfb)

    def streams(self):
        """The playback streams the sound server holds."""
        out = subprocess.run(["pactl", "-s", "unix:" + self.socket, "list", "short", "sink-inputs"],
                             capture_output=True, text=True, check=True).stdout
        return [line for line in out.splitlines() if line.strip()]

    def key(self, name):
        xdotool(x_environment(self.display), "key", name)
        time.sleep(1.0)  # the screen drawn and settled before it is measured

    def test_start_screen_guide_and_question_rest_and_an_answer_still_sounds(self):
        # Laid out as an installed copy, so that its sessions go to the data folder given here.
        prefix = os.path.join(self.tmp, "prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        os.makedirs(os.path.join(prefix, "share", "kelmiro"))
        program = os.path.join(prefix, "bin", "kelmiro")
        shutil.copy2(PROGRAM, program)
        os.symlink(os.path.join(GAME_DIR, "assets"), os.path.join(prefix, "share", "kelmiro", "assets"))
        data = os.path.join(self.tmp, "data")
        # Where the speech library would connect: a socket that only listens.
        speech = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(speech.close)
        speech.bind(os.path.join(self.tmp, "speechd.sock"))
        speech.listen(4)
        speech.setblocking(False)
        env = x_environment(self.display, XDG_DATA_HOME=data, HOME=os.path.join(self.tmp, "home"),
                            PULSE_SERVER="unix:" + self.socket,
                            SPEECHD_ADDRESS="unix_socket:" + os.path.join(self.tmp, "speechd.sock"))
        game = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                stderr=subprocess.PIPE)
        self.addCleanup(lambda: (stop(game), game.stderr.close()))
        window = xdotool(env, "search", "--sync", "--onlyvisible", "--name", "^Kelmiro$").split()[0]
        xdotool(env, "windowfocus", "--sync", window)
        time.sleep(2.0)  # past the start, with its fonts and sounds made

        figures = {}
        figures["start screen"] = idle_percent(game.pid)
        self.key("i")
        figures["guide"] = idle_percent(game.pid)
        self.key("Escape")
        self.key("Return")
        figures["question"] = idle_percent(game.pid)
        for screen, shares in figures.items():
            print("%s: %s %% of a core" % (screen, ", ".join("%.2f" % s for s in shares)), flush=True)
        for screen, shares in figures.items():
            self.assertLessEqual(min(shares), LIMIT_PERCENT, screen)

        # The answer's sound is played through the server, and the device rests after it.
        xdotool(env, "key", "Return")
        wait_for(lambda: len(self.streams()) == 1, 5, "the answer's sound on the sound server")
        wait_for(lambda: self.streams() == [], 5, "the device to rest after the sound")
        game.terminate()
        _, err = game.communicate(timeout=10)
        self.assertEqual(game.returncode, 0, err)
        self.assertNotIn(b"sound:", err)
        with self.assertRaises(BlockingIOError, msg="reading aloud connected while off"):
            speech.accept()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    GAME_DIR = sys.argv.pop(2)
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=2)
