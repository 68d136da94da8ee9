"""The static host of ./dev web (kelmiro/web/static_host.py) as a real process on a free
port, asked with real HTTP requests: the encoding that each Accept-Encoding gets, decoded
back to the file's bytes; the types; ETags and 304; a year's caching only for names by
content; and nothing outside its folder, however the path is spelled."""
import gzip
import http.client
import os
import re
import shutil
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
HOST = os.path.join(HERE, "..", "..", "kelmiro", "web", "static_host.py")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import stop, temp_folder  # noqa: E402
from needs import unavailable  # noqa: E402

IMMUTABLE = "public, max-age=31536000, immutable"
SECRET = b"the household's letters\n"

# A script that compresses well, as the page's do; a PNG that is stored as it is.
SCRIPT = b"".join(b"function step%d(x) { return x + %d; }\n" % (i, i) for i in range(300))
PICTURE = bytes(range(256)) * 8
FILES = {
    "index.html": b"<!doctype html><title>page</title>" + b"<p>text</p>" * 200,
    "sw.js": SCRIPT[:3000],
    "manifest.webmanifest": b'{"name": "page", "icons": []}' + b" " * 600,
    "app.0123456789.js": SCRIPT,
    "style.abcdef0123.css": b"body { margin: 0; }\n" * 100,
    "kelmiro.9876543210.wasm": b"\0asm\1\0\0\0" + b"\x01\x02\x03\x04" * 2000,
    "icon.fedcba9876.svg": b"<svg xmlns='http://www.w3.org/2000/svg'>" + b"<rect/>" * 200 + b"</svg>",
    "icon-192.5555555555.png": PICTURE,
    "report/report_view.1111111111.js": SCRIPT[:5000],
}


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def brotli_decode(data):
    return subprocess.run(["brotli", "--decompress", "--stdout", "-"], input=data, stdout=subprocess.PIPE,
                          check=True).stdout


class StaticHost(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not shutil.which("brotli"):
            unavailable("the brotli program", "Debian package brotli")
        base = temp_folder(cls, "kelmiro_static_host_")
        cls.root = os.path.join(base, "dist")
        for name, data in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(cls.root, name)), exist_ok=True)
            write(os.path.join(cls.root, name), data)
        write(os.path.join(base, "secret.txt"), SECRET)
        os.symlink(os.path.join(base, "secret.txt"), os.path.join(cls.root, "leak.txt"))
        os.symlink(base, os.path.join(cls.root, "up"))
        # No --bind: the address it takes by itself is part of what is checked.
        cls.server = subprocess.Popen([sys.executable, HOST, cls.root, "--port", "0", "--quiet"],
                                      stdout=subprocess.PIPE, text=True)
        cls.addClassCleanup(cls.server.stdout.close)
        cls.addClassCleanup(stop, cls.server)
        line = cls.server.stdout.readline()
        m = re.search(r" on http://([\d.]+):(\d+)/$", line.strip())
        assert m, "the host said: " + line
        cls.address, cls.port = m.group(1), int(m.group(2))

    def get(self, path, headers=None, method="GET"):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_listens_on_the_loopback_address_by_default(self):
        self.assertEqual(self.address, "127.0.0.1")

    def test_each_accept_encoding_gets_its_encoding_and_the_bytes_of_the_file(self):
        decode = {"br": brotli_decode, "gzip": gzip.decompress, None: lambda data: data}
        cases = [
            ("gzip, deflate, br", "br"),
            ("br", "br"),
            ("*", "br"),
            ("gzip", "gzip"),
            ("br;q=0, gzip;q=0.5", "gzip"),
            ("deflate", None),
            ("identity", None),
            ("gzip;q=0, br;q=0", None),
            (None, None),
        ]
        for name in ("app.0123456789.js", "kelmiro.9876543210.wasm", "index.html", "report/report_view.1111111111.js"):
            for accept, encoding in cases:
                with self.subTest(name=name, accept=accept):
                    response, body = self.get("/" + name, {"Accept-Encoding": accept} if accept is not None else {})
                    self.assertEqual(response.status, 200)
                    self.assertEqual(response.getheader("Content-Encoding"), encoding)
                    self.assertEqual(response.getheader("Vary"), "Accept-Encoding")
                    self.assertEqual(int(response.getheader("Content-Length")), len(body))
                    self.assertEqual(decode[encoding](body), FILES[name])
                    if encoding:
                        self.assertLess(len(body), len(FILES[name]))

    def test_a_stored_picture_goes_as_it_is(self):
        response, body = self.get("/icon-192.5555555555.png", {"Accept-Encoding": "br, gzip"})
        self.assertEqual(response.getheader("Content-Encoding"), None)
        self.assertEqual(body, PICTURE)

    def test_types(self):
        cases = {
            "/": "text/html; charset=utf-8",
            "/app.0123456789.js": "text/javascript; charset=utf-8",
            "/style.abcdef0123.css": "text/css; charset=utf-8",
            "/kelmiro.9876543210.wasm": "application/wasm",
            "/manifest.webmanifest": "application/manifest+json",
            "/icon.fedcba9876.svg": "image/svg+xml",
            "/icon-192.5555555555.png": "image/png",
        }
        for path, kind in cases.items():
            with self.subTest(path=path):
                response, _ = self.get(path, {"Accept-Encoding": "br"})
                self.assertEqual(response.getheader("Content-Type"), kind)

    def test_names_by_content_live_a_year_and_the_entry_points_are_revalidated(self):
        cases = {
            "/": "no-cache", "/index.html": "no-cache", "/sw.js": "no-cache", "/manifest.webmanifest": "no-cache",
            "/app.0123456789.js": IMMUTABLE, "/kelmiro.9876543210.wasm": IMMUTABLE, "/icon-192.5555555555.png": IMMUTABLE,
            "/report/report_view.1111111111.js": IMMUTABLE,
        }
        for path, control in cases.items():
            with self.subTest(path=path):
                response, _ = self.get(path)
                self.assertEqual(response.getheader("Cache-Control"), control)

    def test_an_etag_that_matches_gets_304_and_one_that_does_not_the_file(self):
        for accept in ("br", "gzip", "identity"):
            with self.subTest(accept=accept):
                first, body = self.get("/app.0123456789.js", {"Accept-Encoding": accept})
                tag = first.getheader("ETag")
                self.assertRegex(tag, r'^"[^"]+"$')
                again, empty = self.get("/app.0123456789.js", {"Accept-Encoding": accept, "If-None-Match": tag})
                self.assertEqual(again.status, 304)
                self.assertEqual(empty, b"")
                self.assertEqual(again.getheader("ETag"), tag)
                self.assertEqual(again.getheader("Cache-Control"), IMMUTABLE)
                other, full = self.get("/app.0123456789.js", {"Accept-Encoding": accept, "If-None-Match": '"elsewhere"'})
                self.assertEqual(other.status, 200)
                self.assertEqual(full, body)
        tags = {self.get("/app.0123456789.js", {"Accept-Encoding": a})[0].getheader("ETag") for a in ("br", "gzip", "identity")}
        self.assertEqual(len(tags), 3, "each encoding has its own tag")

    def test_a_changed_file_no_longer_matches_its_old_tag(self):
        path = os.path.join(self.root, "sw.js")
        first, _ = self.get("/sw.js", {"Accept-Encoding": "gzip"})
        self.addCleanup(write, path, FILES["sw.js"])
        write(path, SCRIPT[:3000] + b"// the next version\n")
        response, body = self.get("/sw.js", {"Accept-Encoding": "gzip", "If-None-Match": first.getheader("ETag")})
        self.assertEqual(response.status, 200)
        self.assertEqual(gzip.decompress(body), SCRIPT[:3000] + b"// the next version\n")

    def test_head_has_the_headers_of_get_and_no_body(self):
        got, body = self.get("/app.0123456789.js", {"Accept-Encoding": "br"})
        head, nothing = self.get("/app.0123456789.js", {"Accept-Encoding": "br"}, method="HEAD")
        self.assertEqual(nothing, b"")
        self.assertEqual(head.getheader("Content-Length"), str(len(body)))
        self.assertEqual(head.getheader("ETag"), got.getheader("ETag"))

    def test_nothing_outside_the_folder_and_no_listing(self):
        cases = [
            ("/../secret.txt", 400),
            ("/report/../../secret.txt", 400),
            ("/%2e%2e/secret.txt", 400),
            ("/%2E%2E%2Fsecret.txt", 400),
            ("/report/%2e%2e/%2e%2e/secret.txt", 400),
            ("/..%5csecret.txt", 400),
            ("/leak.txt", 404),
            ("/up/secret.txt", 404),
            ("/report/", 404),
            ("/report", 404),
            ("/missing.js", 404),
        ]
        for path, status in cases:
            with self.subTest(path=path):
                response, body = self.get(path)
                self.assertEqual(response.status, status)
                self.assertNotIn(SECRET.strip(), body)
                self.assertNotIn(b"report_view", body)


if __name__ == "__main__":
    unittest.main()
