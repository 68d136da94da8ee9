#!/usr/bin/env python3
"""The browser build's archive, packed by CPack from dist/: one top folder holding
exactly the files of dist/, byte for byte and readable by a web server's user, with a
page whose own files are all addressed relatively, so it works from any folder of any
static web server.

    test_web_archive.py <cpack> <CPackWebConfig.cmake> <dist folder> <archive name>

Without a browser build it reports itself skipped (77), unless under CI or KELMIRO_REQUIRE_WEB=1.
"""
import html.parser
import os
import posixpath
import re
import subprocess
import sys
import tarfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from helpers import temp_folder  # noqa: E402
from needs import unavailable  # noqa: E402

CPACK = CONFIG = DIST = NAME = None


class PageReferences(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.references = []

    def handle_starttag(self, tag, attrs):
        for key, value in attrs:
            if key in ("src", "href") and value:
                self.references.append(value)


def dist_files():
    found = {}
    for folder, _dirs, files in os.walk(DIST):
        for name in files:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, DIST).replace(os.sep, "/")] = path
    return found


class WebArchive(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = temp_folder(cls, "kelmiro_web_archive_")
        subprocess.run([CPACK, "--config", CONFIG, "-B", cls.tmp], check=True, stdout=subprocess.DEVNULL)
        cls.archive = tarfile.open(os.path.join(cls.tmp, NAME + ".tar.gz"), "r:gz")

    @classmethod
    def tearDownClass(cls):
        cls.archive.close()

    def test_one_top_folder_with_exactly_the_files_of_dist(self):
        members = self.archive.getmembers()
        files = {}
        for m in members:
            self.assertFalse(m.name.startswith("/") or ".." in m.name.split("/"), m.name)
            self.assertTrue(m.isfile() or m.isdir(), m.name + " is neither a file nor a folder")
            self.assertEqual(m.name.split("/")[0], NAME)
            if m.isfile():
                self.assertEqual(m.mode & 0o444, 0o444, m.name + " is not readable by everyone")
                files[m.name[len(NAME) + 1:]] = m
        expected = dist_files()
        self.assertEqual(sorted(files), sorted(expected))
        self.assertIn("index.html", files)
        # The program under its name by content (name.<hash>.ext).
        for shape in (r"kelmiro\.[0-9a-f]{10}\.js", r"kelmiro\.[0-9a-f]{10}\.wasm"):
            self.assertTrue(any(re.fullmatch(shape, n) for n in files), shape)
        for name, path in expected.items():
            with open(path, "rb") as f:
                self.assertEqual(self.archive.extractfile(files[name]).read(), f.read(), name)

    def test_page_addresses_its_own_files_relatively(self):
        page = self.archive.extractfile(NAME + "/index.html").read().decode("utf-8")
        parser = PageReferences()
        parser.feed(page)
        names = {m.name[len(NAME) + 1:] for m in self.archive.getmembers() if m.isfile()}
        local = [r for r in parser.references if not urllib.parse.urlsplit(r).scheme and not r.startswith("#")]
        self.assertTrue(any(re.fullmatch(r"kelmiro\.[0-9a-f]{10}\.js", r) for r in local), local)
        for reference in local:
            path = urllib.parse.urlsplit(reference).path
            self.assertFalse(path.startswith("/"), reference + " only works at the server's root")
            self.assertIn(posixpath.normpath(path), names, reference)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    CPACK, CONFIG, DIST, NAME = sys.argv[1:5]
    del sys.argv[1:5]
    if not os.path.isfile(os.path.join(DIST, "index.html")):
        unavailable("the browser build in " + DIST, "./dev web or ./dev package builds it", required_by="KELMIRO_REQUIRE_WEB")
    unittest.main(verbosity=2)
