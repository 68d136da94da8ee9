#!/usr/bin/env python3
"""Prints, as one deb822 sources file, a deb-src entry for every Debian archive of the
machine's own binary entries, so that `apt-get source` finds the libraries' sources.

apt's entries may sit in any `*.sources` file (deb822) or `*.list` file under
sources.list.d/, and in sources.list where it exists; the file names vary (debootstrap,
mmdebstrap and the installer each name theirs differently). Only the release's own suites
are taken (the codename and its -updates, -security, -backports), so a third-party
archive without sources, which would fail apt's update, is left out.

Usage: deb_src_entries.py [APT_DIR] [CODENAME]    (defaults: /etc/apt, from os-release)
Exits 1 with a message when the machine has no such entry."""
import glob
import os
import re
import sys


def read_stanzas(text):
    """deb822 paragraphs as lists of (field, value) pairs, continuation lines kept."""
    stanzas, fields = [], []
    for line in text.splitlines():
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                stanzas.append(fields)
            fields = []
        elif line[0] in " \t" and fields:
            name, value = fields[-1]
            fields[-1] = (name, value + "\n" + line)
        elif ":" in line:
            name, value = line.split(":", 1)
            fields.append((name.strip(), value.strip()))
    if fields:
        stanzas.append(fields)
    return stanzas


def one_line_stanzas(text):
    """One-line `deb [options] URI SUITE COMPONENTS...` entries as deb822 stanzas."""
    option_fields = {"arch": "Architectures", "signed-by": "Signed-By", "trusted": "Trusted",
                     "lang": "Languages", "target": "Targets"}
    stanzas = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(?:\[([^\]]*)\]\s+)?(\S+)\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        options, uri, suite, components = m.groups()
        fields = [("Types", "deb"), ("URIs", uri), ("Suites", suite)]
        if components.strip():
            fields.append(("Components", " ".join(components.split())))
        for option in (options or "").split():
            key, _, value = option.partition("=")
            if key in option_fields:
                fields.append((option_fields[key], value.replace(",", " ")))
        stanzas.append(fields)
    return stanzas


def machine_stanzas(apt_dir):
    stanzas = []
    main_list = os.path.join(apt_dir, "sources.list")
    if os.path.isfile(main_list):
        with open(main_list, encoding="utf-8", errors="replace") as f:
            stanzas += one_line_stanzas(f.read())
    for path in sorted(glob.glob(os.path.join(apt_dir, "sources.list.d", "*"))):
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if path.endswith(".sources"):
            stanzas += read_stanzas(text)
        elif path.endswith(".list"):
            stanzas += one_line_stanzas(text)
    return stanzas


def release_suite(suite, codename):
    return suite == codename or suite.startswith(codename + "-")


def deb_src_stanzas(stanzas, codename):
    out = []
    for fields in stanzas:
        values = {name.lower(): value for name, value in fields}
        if "deb" not in values.get("types", "").split():
            continue
        if values.get("enabled", "yes").strip().lower() == "no":
            continue
        suites = [s for s in values.get("suites", "").split() if release_suite(s, codename)]
        if not suites:
            continue
        entry = []
        for name, value in fields:
            if name.lower() == "types":
                value = "deb-src"
            elif name.lower() == "suites":
                value = " ".join(suites)
            elif name.lower() == "architectures":
                continue  # sources have no architecture
            entry.append((name, value))
        if entry not in out:
            out.append(entry)
    return out


def codename_from_os_release():
    try:
        with open("/etc/os-release", encoding="utf-8") as f:
            for line in f:
                if line.startswith("VERSION_CODENAME="):
                    return line.split("=", 1)[1].strip().strip('"')
    except OSError:
        pass
    return "bookworm"


def main(argv):
    apt_dir = argv[1] if len(argv) > 1 else "/etc/apt"
    codename = argv[2] if len(argv) > 2 else codename_from_os_release()
    entries = deb_src_stanzas(machine_stanzas(apt_dir), codename)
    if not entries:
        print(f"no apt entry for Debian {codename} in {apt_dir} to make a deb-src entry from",
              file=sys.stderr)
        return 1
    print("\n\n".join("\n".join(f"{name}: {value}" for name, value in entry) for entry in entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
