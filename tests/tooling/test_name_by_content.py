"""The web build's last step (kelmiro/web/name_by_content.py) run as the build runs it, on
a small page in a temporary folder: every file but the entry points gets a name by its
content, every reference follows it, names that only look alike are left alone, a
changed file renames what leads to it and nothing else, and a second run over the same
page writes nothing."""
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "kelmiro", "web", "name_by_content.py")
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from helpers import temp_folder  # noqa: E402

KEEP = ["index.html", "sw.js", "manifest.webmanifest"]
PAGE = {
    "index.html": '<link rel="icon" href="icon.svg"><link rel="manifest" href="manifest.webmanifest">'
                  '<link rel="stylesheet" href="./style.css"><script src="app.js"></script>'
                  '<script src="prog.js" async></script>',
    "sw.js": "var FILES = ['./', 'index.html', 'style.css', 'app.js', 'prog.js', 'prog.wasm', 'manifest.webmanifest'];",
    "manifest.webmanifest": '{"icons": [{"src": "icon.svg"}, {"src": "icon-192.png"}, {"src": "icon-maskable-192.png"}]}',
    # A lazy load from the page's root, names that only look like a file, and the worker.
    "app.js": "load('report/page.js'); fetch('prog.wasm'); var notes = 'myapp.js app.json prog.wasm2';"
              " navigator.serviceWorker.register('sw.js');",
    "prog.js": 'var wasmBinaryFile="prog.wasm";',
    "prog.wasm": b"\0asm\1\0\0\0program",
    "style.css": "body { background: url(back.png); }",
    "back.png": b"\x89PNG back",
    "icon.svg": "<svg/>",
    "icon-192.png": b"\x89PNG 192",
    "icon-maskable-192.png": b"\x89PNG maskable 192",
    # Its own loads, relative to itself, and its fallback spelled from the root.
    "report/page.js": "near('view.css'); near('reader.js'); var here = 'report/page.js';",
    "report/view.css": ".chart { color: red; }",
    "report/reader.js": 'var wasmBinaryFile="reader.wasm";',
    "report/reader.wasm": b"\0asm\1\0\0\0reader",
}
HASHED = re.compile(r"^(.*)\.[0-9a-f]{10}(\.[^./]+)$")


def write_page(root, files):
    for name, data in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode())


def listing(root):
    found = {}
    for folder, _, names in os.walk(root):
        for n in names:
            path = os.path.join(folder, n)
            with open(path, "rb") as f:
                found[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return found


def original(name):
    """The page's own name of a file in dist/."""
    m = HASHED.match(name)
    return m.group(1) + m.group(2) if m else name


class NameByContent(unittest.TestCase):
    def setUp(self):
        base = temp_folder(self, "kelmiro_names_")
        self.page, self.dist = os.path.join(base, "page"), os.path.join(base, "dist")
        write_page(self.page, PAGE)

    def build(self):
        keep = [a for k in KEEP for a in ("--keep", k)]
        subprocess.run([sys.executable, SCRIPT, self.page, self.dist, *keep], check=True)
        return listing(self.dist)

    def test_every_file_but_the_entry_points_is_named_by_content_and_found_by_its_references(self):
        dist = self.build()
        by_original = {original(n): n for n in dist}
        self.assertEqual(sorted(by_original), sorted(PAGE))
        for name in PAGE:
            with self.subTest(name=name):
                if name in KEEP:
                    self.assertEqual(by_original[name], name)
                else:
                    self.assertRegex(by_original[name], HASHED)
        # Files that name nothing arrive byte for byte.
        for name in ("prog.wasm", "back.png", "icon-192.png", "report/view.css", "report/reader.wasm"):
            data = PAGE[name]
            self.assertEqual(dist[by_original[name]], data if isinstance(data, bytes) else data.encode(), name)

        text = {original(n): data.decode() for n, data in dist.items() if not isinstance(PAGE[original(n)], bytes)}
        new = {n: by_original[n] for n in PAGE}
        inside = {n: os.path.basename(new[n]) for n in ("report/view.css", "report/reader.js", "report/reader.wasm")}
        expected = {
            "index.html": f'<link rel="icon" href="{new["icon.svg"]}"><link rel="manifest" href="manifest.webmanifest">'
                          f'<link rel="stylesheet" href="./{new["style.css"]}"><script src="{new["app.js"]}"></script>'
                          f'<script src="{new["prog.js"]}" async></script>',
            "sw.js": f"var FILES = ['./', 'index.html', '{new['style.css']}', '{new['app.js']}', '{new['prog.js']}', "
                     f"'{new['prog.wasm']}', 'manifest.webmanifest'];",
            "manifest.webmanifest": f'{{"icons": [{{"src": "{new["icon.svg"]}"}}, {{"src": "{new["icon-192.png"]}"}}, '
                                    f'{{"src": "{new["icon-maskable-192.png"]}"}}]}}',
            "app.js": f"load('{new['report/page.js']}'); fetch('{new['prog.wasm']}'); "
                      "var notes = 'myapp.js app.json prog.wasm2'; navigator.serviceWorker.register('sw.js');",
            "prog.js": f'var wasmBinaryFile="{new["prog.wasm"]}";',
            "style.css": f"body {{ background: url({new['back.png']}); }}",
            "report/page.js": f"near('{inside['report/view.css']}'); near('{inside['report/reader.js']}'); "
                              f"var here = '{new['report/page.js']}';",
            "report/reader.js": f'var wasmBinaryFile="{inside["report/reader.wasm"]}";',
        }
        for name, content in expected.items():
            self.assertEqual(text[name], content, name)

    def test_a_changed_file_renames_what_leads_to_it_and_nothing_else(self):
        before = {original(n): n for n in self.build()}
        write_page(self.page, {"report/reader.wasm": b"\0asm\1\0\0\0reader, next version"})
        after = {original(n): n for n in self.build()}
        changed = sorted(n for n in PAGE if n not in KEEP and before[n] != after[n])
        self.assertEqual(changed, ["app.js", "report/page.js", "report/reader.js", "report/reader.wasm"])
        # The old build's files are gone from dist/.
        self.assertEqual(sorted(original(n) for n in listing(self.dist)), sorted(PAGE))

    def test_a_second_run_over_the_same_page_writes_nothing(self):
        self.build()
        stamps = {n: os.stat(os.path.join(self.dist, n)).st_mtime_ns for n in listing(self.dist)}
        for n in stamps:
            os.utime(os.path.join(self.dist, n), ns=(1, 1))
        self.build()
        self.assertEqual({n: os.stat(os.path.join(self.dist, n)).st_mtime_ns for n in listing(self.dist)},
                         {n: 1 for n in stamps})


if __name__ == "__main__":
    unittest.main()
