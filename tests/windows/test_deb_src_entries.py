"""The Windows build's deb-src entry, made from apt's own entries in each layout a Debian 12
machine may have: the installer's sources.list, a deb822 file under any name (mmdebstrap
writes 0000debian.sources), one-line files under sources.list.d, and third-party archives
beside them that must be left out. The output is read back by apt itself, through a scratch
configuration pointing at the written file."""
import os
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "packaging", "windows", "deb_src_entries.py")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import temp_folder  # noqa: E402

DEBIAN_822 = """Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
"""
NODESOURCE_822 = """Types: deb
URIs: https://deb.nodesource.com/node_20.x
Suites: nodistro
Components: main
Architectures: amd64
Signed-By: /usr/share/keyrings/nodesource.gpg
"""
INSTALLER_LIST = """# deb cdrom:[Debian GNU/Linux 12.5.0 _Bookworm_]/ bookworm main
deb http://ftp.de.debian.org/debian/ bookworm main non-free-firmware
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://security.debian.org/debian-security bookworm-security main
deb-src http://ftp.de.debian.org/debian/ bookworm main
"""
GOOGLE_LIST = "deb https://packages.cloud.google.com/apt cloud-sdk-bookworm main\n"


def run(apt_dir):
    return subprocess.run([sys.executable, SCRIPT, apt_dir, "bookworm"], capture_output=True, text=True)


def stanzas(text):
    """The written entries as dicts, by a reader of its own."""
    out = []
    for block in text.strip().split("\n\n"):
        out.append(dict(line.split(": ", 1) for line in block.splitlines()))
    return out


class DebSrcEntries(unittest.TestCase):
    def setUp(self):
        self.apt = temp_folder(self, "kelmiro_apt_")
        os.makedirs(os.path.join(self.apt, "sources.list.d"))

    def write(self, name, text):
        with open(os.path.join(self.apt, name), "w", encoding="utf-8") as f:
            f.write(text)

    def test_each_layout_gives_the_debian_archives_only(self):
        debian = {"Types": "deb-src", "URIs": "http://deb.debian.org/debian", "Suites": "bookworm bookworm-updates",
                  "Components": "main", "Signed-By": "/usr/share/keyrings/debian-archive-keyring.gpg"}
        security = dict(debian, URIs="http://deb.debian.org/debian-security", Suites="bookworm-security")
        cases = [
            ("debian.sources as Debian's images have it", {"sources.list.d/debian.sources": DEBIAN_822},
             [debian, security]),
            ("mmdebstrap's 0000debian.sources", {"sources.list.d/0000debian.sources": DEBIAN_822},
             [debian, security]),
            ("a deb822 file beside a third-party one, and a disabled file",
             {"sources.list.d/my-mirror.sources": DEBIAN_822, "sources.list.d/nodesource.sources": NODESOURCE_822,
              "sources.list.d/old.sources.disabled": DEBIAN_822.replace("bookworm", "bullseye")},
             [debian, security]),
            ("the installer's sources.list with a commented cdrom and a deb-src line",
             {"sources.list": INSTALLER_LIST, "sources.list.d/google.list": GOOGLE_LIST},
             [{"Types": "deb-src", "URIs": "http://ftp.de.debian.org/debian/", "Suites": "bookworm",
               "Components": "main non-free-firmware"},
              {"Types": "deb-src", "URIs": "http://security.debian.org/debian-security", "Suites": "bookworm-security",
               "Components": "main", "Signed-By": "/usr/share/keyrings/debian-archive-keyring.gpg"}]),
            ("a one-line file under sources.list.d only", {"sources.list.d/debian.list": INSTALLER_LIST},
             [{"Types": "deb-src", "URIs": "http://ftp.de.debian.org/debian/", "Suites": "bookworm",
               "Components": "main non-free-firmware"},
              {"Types": "deb-src", "URIs": "http://security.debian.org/debian-security", "Suites": "bookworm-security",
               "Components": "main", "Signed-By": "/usr/share/keyrings/debian-archive-keyring.gpg"}]),
            ("a stanza switched off", {"sources.list.d/debian.sources": "Enabled: no\n" + DEBIAN_822.split("\n\n")[0]
                                       + "\n\n" + DEBIAN_822.split("\n\n")[1]}, [security]),
        ]
        for name, files, expected in cases:
            with self.subTest(name):
                shutil.rmtree(self.apt)
                os.makedirs(os.path.join(self.apt, "sources.list.d"))
                for path, text in files.items():
                    self.write(path, text)
                result = run(self.apt)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(stanzas(result.stdout), expected)

    def test_no_debian_entry_is_an_error_that_names_the_folder(self):
        self.write("sources.list.d/nodesource.sources", NODESOURCE_822)
        result = run(self.apt)
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        self.assertIn(self.apt, result.stderr)

    def test_apt_reads_the_written_file_as_source_entries(self):
        self.write("sources.list.d/0000debian.sources", DEBIAN_822)
        written = os.path.join(self.apt, "out", "sources.list.d")
        os.makedirs(written)
        with open(os.path.join(written, "kelmiro-deb-src.sources"), "w", encoding="utf-8") as f:
            f.write(run(self.apt).stdout + "\n")
        state = os.path.join(self.apt, "state")
        os.makedirs(os.path.join(state, "lists", "partial"))
        # --print-uris lists what an update would fetch, without a network.
        result = subprocess.run(
            ["apt-get", "-o", "Dir::Etc::SourceList=/dev/null", "-o", "Dir::Etc::SourceParts=" + written,
             "-o", "Dir::State=" + state, "--print-uris", "update"],
            capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        indexes = sorted(line.split()[0].strip("'") for line in result.stdout.splitlines() if "/source/" in line)
        self.assertEqual(indexes, ["http://deb.debian.org/debian-security/dists/bookworm-security/main/source/Sources.xz",
                                   "http://deb.debian.org/debian/dists/bookworm-updates/main/source/Sources.xz",
                                   "http://deb.debian.org/debian/dists/bookworm/main/source/Sources.xz"])

if __name__ == "__main__":
    unittest.main()
