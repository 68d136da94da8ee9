"""The browser build's dist/ served as a real static host serves it (./dev web, and the
browser tests that check caching and the offline start): brotli or gzip where the request
accepts it, ETags with 304, a year's caching for names that change with their content and
revalidation for the rest. Python's standard library only; brotli through Debian's
`brotli` program. Each file is compressed once per version and kept, never per request.
Only regular files under the root are served: no directory listing, no `..`, no link
that leads out."""
import argparse
import gzip
import hashlib
import http.server
import os
import re
import shutil
import subprocess
import sys
import threading
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".png": "image/png",
    ".ico": "image/x-icon",
    ".txt": "text/plain; charset=utf-8",
    ".csv": "text/csv; charset=utf-8",
    ".data": "application/octet-stream",
}
# Already compressed: another layer only costs time.
STORED = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".woff2", ".gz", ".br", ".zip"}

# The build's names that change with their content: name.<10 hex digits>.ext
# (kelmiro/web/name_by_content.py). Everything else keeps its name and is revalidated.
HASHED = re.compile(r"\.[0-9a-f]{10}\.[A-Za-z0-9]+$")
IMMUTABLE = "public, max-age=31536000, immutable"
REVALIDATE = "no-cache"

BROTLI = shutil.which("brotli")


def cache_control(name):
    return IMMUTABLE if HASHED.search(name) else REVALIDATE


def accepted(header):
    """The encodings that an Accept-Encoding header allows, by name (q above 0)."""
    allowed = {}
    for part in (header or "").split(","):
        fields = [f.strip() for f in part.split(";")]
        if not fields[0]:
            continue
        q = 1.0
        for f in fields[1:]:
            if f.startswith("q="):
                try:
                    q = float(f[2:])
                except ValueError:
                    q = 0.0
        allowed[fields[0].lower()] = q
    return lambda name: allowed.get(name, allowed.get("*", 0.0)) > 0


def compress_br(data):
    result = subprocess.run([BROTLI, "--stdout", "--quality=11", "-"], input=data,
                            stdout=subprocess.PIPE, check=True)
    return result.stdout


class Entry:
    """One file as last read, with its encodings made on first need."""

    def __init__(self, path, stamp):
        with open(path, "rb") as f:
            self.identity = f.read()
        self.stamp = stamp
        self.tag = hashlib.sha256(self.identity).hexdigest()[:20]
        self.lock = threading.Lock()
        self.encoded = {}
        self.compressible = os.path.splitext(path)[1].lower() not in STORED

    def body(self, encoding):
        """The bytes for an encoding, or None where that encoding gains nothing."""
        if encoding == "identity":
            return self.identity
        with self.lock:
            if encoding not in self.encoded:
                data = compress_br(self.identity) if encoding == "br" else \
                    gzip.compress(self.identity, compresslevel=9, mtime=0)
                self.encoded[encoding] = data if len(data) < len(self.identity) else None
            return self.encoded[encoding]

    def etag(self, encoding):
        return f'"{self.tag}"' if encoding == "identity" else f'"{self.tag}-{encoding}"'


class Files:
    """The root's files, each read and compressed once per version (size and mtime)."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.lock = threading.Lock()
        self.entries = {}

    def resolve(self, request_path):
        """The real path of a request's file, or None. Raises ValueError for a path that
        tries to step out (`..`, encoded or not) or that no file could have."""
        raw = urllib.parse.urlsplit(request_path).path
        name = urllib.parse.unquote(raw, errors="strict")
        if "\0" in name or "\\" in name or not name.startswith("/"):
            raise ValueError(name)
        parts = name.split("/")[1:]
        if any(p in ("..", ".") for p in parts):
            raise ValueError(name)
        if name == "/":
            parts = ["index.html"]
        if any(p == "" for p in parts):
            return None
        path = os.path.realpath(os.path.join(self.root, *parts))
        # A link inside the root that leads out of it is not served.
        if not path.startswith(self.root + os.sep) or not os.path.isfile(path):
            return None
        return path

    def entry(self, path):
        st = os.stat(path)
        stamp = (st.st_size, st.st_mtime_ns)
        with self.lock:
            entry = self.entries.get(path)
            if entry is None or entry.stamp != stamp:
                entry = Entry(path, stamp)
                self.entries[path] = entry
            return entry

    def warm(self):
        """Makes every file's encodings ahead of the first requests."""
        for folder, _, names in os.walk(self.root):
            for n in names:
                path = os.path.join(folder, n)
                if not os.path.isfile(path):
                    continue
                entry = self.entry(path)
                if entry.compressible:
                    for encoding in ("gzip", "br") if BROTLI else ("gzip",):
                        entry.body(encoding)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "KelmiroHost"
    files = None
    quiet = False

    def do_GET(self):
        self.answer(with_body=True)

    def do_HEAD(self):
        self.answer(with_body=False)

    def refuse(self, status, with_body):
        body = (self.responses[status][0] + "\n").encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", REVALIDATE)
        self.end_headers()
        if with_body:
            self.wfile.write(body)

    def answer(self, with_body):
        try:
            path = self.files.resolve(self.path)
        except (ValueError, UnicodeDecodeError):
            return self.refuse(400, with_body)
        if path is None:
            return self.refuse(404, with_body)
        try:
            entry = self.files.entry(path)
        except OSError:
            return self.refuse(404, with_body)

        encoding, body = "identity", entry.identity
        if entry.compressible:
            allows = accepted(self.headers.get("Accept-Encoding"))
            for candidate in ("br", "gzip") if BROTLI else ("gzip",):
                if allows(candidate):
                    data = entry.body(candidate)
                    if data is not None:
                        encoding, body = candidate, data
                        break
        etag = entry.etag(encoding)
        kind = os.path.splitext(path)[1].lower()

        wanted = self.headers.get("If-None-Match")
        unchanged = wanted is not None and (
            wanted.strip() == "*" or etag in [t.strip().removeprefix("W/") for t in wanted.split(",")])
        self.send_response(304 if unchanged else 200)
        self.send_header("ETag", etag)
        self.send_header("Cache-Control", cache_control(os.path.basename(path)))
        if entry.compressible:
            self.send_header("Vary", "Accept-Encoding")
        if not unchanged:
            self.send_header("Content-Type", TYPES.get(kind, "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            if encoding != "identity":
                self.send_header("Content-Encoding", encoding)
        self.send_header("X-Content-Type-Options", "nosniff")
        self.end_headers()
        if with_body and not unchanged:
            self.wfile.write(body)

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", help="the folder to serve (build-web/dist)")
    parser.add_argument("--port", type=int, default=8000, help="0 takes a free one")
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    args = parser.parse_args()
    if not os.path.isdir(args.root):
        sys.exit(f"static_host: no folder {args.root}")

    Handler.files = Files(args.root)
    Handler.quiet = args.quiet
    server = http.server.ThreadingHTTPServer((args.bind, args.port), Handler)
    server.daemon_threads = True
    threading.Thread(target=Handler.files.warm, daemon=True).start()
    host, port = server.server_address[:2]
    # The first line says where; tests that ask for port 0 read it.
    print(f"serving {args.root} on http://{host}:{port}/", flush=True)
    if not BROTLI:
        print("static_host: no brotli program (Debian package brotli): gzip only", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
