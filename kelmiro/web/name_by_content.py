"""The web build's last step: copies the assembled page (SOURCE) into dist/ (TARGET) with
each file that is not an entry point renamed to name.<hash>.ext and every reference to it
rewritten, so that a server may let browsers keep those files for a year. A reference is
the file's path written out in a text file of the page, relative to that file or to the
page's root (a script's own loads resolve against the page). A file's hash covers its own
bytes and those of every file it refers to, however deep, so a changed file renames all
that lead to it. Only files that changed are written; files of an older build are removed."""
import argparse
import hashlib
import os
import posixpath
import re
import sys

TEXT = {".html", ".js", ".mjs", ".css", ".json", ".webmanifest", ".svg", ".txt"}
HASH_DIGITS = 10
# A reference stands alone: nothing of a file name right before it (an optional ./ aside)
# and nothing after it that would make it a longer name.
BEFORE = r"(?<![\w\-./])((?:\./)?)"
AFTER = r"(?![\w\-]|\.\w)"


def page_files(root):
    """The folder's files as paths below it, with forward slashes."""
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        for n in sorted(names):
            found.append(os.path.relpath(os.path.join(folder, n), root).replace(os.sep, "/"))
    return found


def hashed_name(path, digest):
    folder, base = posixpath.split(path)
    stem, ext = posixpath.splitext(base)
    return posixpath.join(folder, f"{stem}.{digest}{ext}")


def references(text_path, renamed):
    """(the spellings of each renamed file that text_path may use, mapped to the file):
    relative to text_path's folder first, then from the page's root."""
    folder = posixpath.dirname(text_path)
    spellings = {}
    for target in renamed:
        spellings.setdefault(posixpath.relpath(target, folder or "."), target)
    for target in renamed:
        spellings.setdefault(target, target)
    return spellings


def pattern_for(spellings):
    names = sorted(spellings, key=len, reverse=True)
    return re.compile(BEFORE + "(" + "|".join(re.escape(n) for n in names) + ")" + AFTER) if names else None


def name_by_content(source, keep):
    """{path in dist: bytes} for the page in `source`, keeping the names in `keep`."""
    files = page_files(source)
    missing = [k for k in keep if k not in files]
    if missing:
        sys.exit(f"name_by_content: no {', '.join(missing)} in {source}")
    content = {}
    for f in files:
        with open(os.path.join(source, f), "rb") as fh:
            content[f] = fh.read()
    renamed = [f for f in files if f not in keep]
    texts = [f for f in files if posixpath.splitext(f)[1].lower() in TEXT]

    # Who refers to whom, read from the bytes as they come.
    edges = {f: set() for f in files}
    patterns = {}
    for t in texts:
        spellings = references(t, renamed)
        pattern = pattern_for(spellings)
        patterns[t] = (pattern, spellings)
        if pattern is None:
            continue
        for m in pattern.finditer(content[t].decode("utf-8")):
            target = spellings[m.group(2)]
            if target != t:
                edges[t].add(target)

    def closure(start):
        seen, todo = set(), [start]
        while todo:
            f = todo.pop()
            if f not in seen:
                seen.add(f)
                todo.extend(edges[f])
        return sorted(seen)

    new_names = {}
    for f in renamed:
        # Its own path first: files that refer to each other still get hashes of their own.
        h = hashlib.sha256(f.encode() + b"\0")
        for member in closure(f):
            h.update(member.encode() + b"\0" + content[member] + b"\0")
        new_names[f] = hashed_name(f, h.hexdigest()[:HASH_DIGITS])

    out = {}
    for f in files:
        data = content[f]
        if f in patterns and patterns[f][0] is not None:
            pattern, spellings = patterns[f]
            folder = posixpath.dirname(f)

            def rewrite(m):
                target = spellings[m.group(2)]
                new = new_names[target]
                # Written the way it was: relative to this file, or from the root.
                relative = m.group(2) == posixpath.relpath(target, folder or ".")
                return m.group(1) + (posixpath.relpath(new, folder or ".") if relative else new)

            data = pattern.sub(rewrite, data.decode("utf-8")).encode("utf-8")
        out[new_names.get(f, f)] = data
    return out


def write(target, out):
    for name, data in out.items():
        path = os.path.join(target, *name.split("/"))
        try:
            with open(path, "rb") as fh:
                if fh.read() == data:
                    continue
        except OSError:
            pass
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path + ".part", "wb") as fh:
            fh.write(data)
        os.replace(path + ".part", path)
    for name in page_files(target):
        if name not in out:
            os.remove(os.path.join(target, *name.split("/")))
    for folder, dirs, names in os.walk(target, topdown=False):
        if folder != target and not dirs and not names:
            os.rmdir(folder)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("source", help="the page under its own names")
    parser.add_argument("target", help="dist/, written")
    parser.add_argument("--keep", action="append", default=[], help="a file that keeps its name (repeatable)")
    args = parser.parse_args()
    os.makedirs(args.target, exist_ok=True)
    write(args.target, name_by_content(args.source, set(args.keep)))


if __name__ == "__main__":
    main()
