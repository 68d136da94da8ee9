"""What the tests that play a real program on an X server share: an Xvfb display of
their own, waiting for a condition with a deadline, and stopping a process for sure."""
import os
import random
import subprocess
import time


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("waited %g s for %s" % (seconds, what))


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def start_xvfb():
    """An X server on a display number nobody uses; returns (process, display)."""
    for _ in range(20):
        number = random.randrange(150, 350)
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = "/tmp/.X11-unix/X%d" % number
        deadline = time.monotonic() + 10
        while server.poll() is None and not os.path.exists(socket) and time.monotonic() < deadline:
            time.sleep(0.05)
        if server.poll() is None and os.path.exists(socket):
            return server, ":%d" % number
        stop(server)  # lost a race for the number, or hung: take another
    raise AssertionError("no free display for Xvfb")
