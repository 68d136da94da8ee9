"""What the Python tests share: an Xvfb display of their own with the environment and
xdotool that go with it, waiting for a condition with a deadline, a program's output,
stopping a process for sure, a temporary folder per test class or per test, an unpacked
.deb, and reading back what the program wrote (a session file with Python's csv module, a report page's data block with
its json module, the files a process holds open, a desktop entry)."""
import configparser
import csv
import glob
import json
import os
import random
import re
import shutil
import subprocess
import tempfile
import time


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("waited %g s for %s" % (seconds, what))


def run(*args, **kwargs):
    """What the program args wrote on standard output (text); it fails the test when the
    program fails. kwargs go to subprocess.run (env, cwd, timeout)."""
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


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


def x_environment(display, *unset, **settings):
    """This process's environment for a program on the X display: SDL picks its own
    drivers, no Wayland display competes, the names in unset are gone and settings added."""
    dropped = ("SDL_VIDEODRIVER", "SDL_AUDIODRIVER", "WAYLAND_DISPLAY") + unset
    env = {k: v for k, v in os.environ.items() if k not in dropped}
    env["DISPLAY"] = display
    env.update(settings)
    return env


def xdotool(env, *args, timeout=20):
    """xdotool's output; it fails the test when xdotool fails or hangs."""
    return subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def temp_folder(test, prefix):
    """A fresh folder, removed with everything in it afterwards: after the class's tests
    when test is a test class (from setUpClass), after the one test when it is a test."""
    path = tempfile.mkdtemp(prefix=prefix)
    cleanup = test.addClassCleanup if isinstance(test, type) else test.addCleanup
    cleanup(shutil.rmtree, path, ignore_errors=True)
    return path


def unpack_deb(deb, folder):
    """The package's files as dpkg -x lays them out, in root/ of the folder; returns root."""
    root = os.path.join(folder, "root")
    subprocess.run(["dpkg-deb", "-x", deb, root], check=True, capture_output=True)
    return root


def read_csv(path):
    """A session file's text and its rows, header first, as Python's csv module reads them."""
    with open(path, newline="", encoding="utf-8") as f:
        text = f.read()
    return text, list(csv.reader(text.splitlines()))


def report_page_data(page):
    """The report page's data block, read with Python's json module."""
    block = re.search(r'<script type="application/json" id="report-data">(.*?)</script>', page, re.S)
    return json.loads(block.group(1))


def open_files_ending(suffixes, pid=None):
    """The files that end with suffixes (a string or a tuple) and that the process pid holds
    open, or any process when pid is None."""
    found = set()
    for fd_dir in glob.glob("/proc/[0-9]*/fd") if pid is None else ["/proc/%d/fd" % pid]:
        try:
            fds = os.listdir(fd_dir)
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink(os.path.join(fd_dir, fd))
            except OSError:
                continue
            if target.endswith(suffixes):
                found.add(target)
    return found


def desktop_entry(path):
    """The [Desktop Entry] section of a .desktop file, its keys as written."""
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    entry.read(path, encoding="utf-8")
    return entry["Desktop Entry"]
