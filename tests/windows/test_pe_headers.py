#!/usr/bin/env python3
"""The Windows packages' programs and libraries keep Windows' own protections: every .exe
and .dll of the zip (the same files the installer installs: the game's SDL and FreeType,
and the report program's libpq and OpenSSL), and the installer itself, are 64-bit and
marked for address space randomisation with high-entropy addresses and for non-executable
data, as their PE headers say. Those of the zip also keep their relocations, without
which Windows cannot move them whatever the mark says. The game itself does not load
libpq: only the report program talks to the centre's database.

    test_pe_headers.py <setup.exe> <win64.zip>

Exits 77 (skipped) when the packages are missing, unless under CI or KELMIRO_REQUIRE_WINDOWS=1.
"""
import os
import struct
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from needs import windows_packages  # noqa: E402

SETUP = ZIP = None
IMAGE_FILE_RELOCS_STRIPPED = 0x0001
IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002
IMAGE_FILE_DLL = 0x2000
PE32_PLUS = 0x20B
DLL_CHARACTERISTICS = {
    "high-entropy addresses": 0x0020,
    "address space randomisation": 0x0040,
    "non-executable data": 0x0100,
}
IMPORT_TABLE = 1
BASE_RELOCATION_TABLE = 5
EXPECTED_IN_ZIP = {"kelmiro.exe", "kelmiro-report.exe", "SDL2.dll", "SDL2_ttf.dll", "SDL2_image.dll", "libfreetype.dll",
                   "libpq.dll", "libssl-3-x64.dll", "libcrypto-3-x64.dll"}


def pe_headers(data):
    """File characteristics, DLL characteristics and the size of the base relocation
    table of a 64-bit PE file."""
    if data[:2] != b"MZ":
        raise ValueError("no MZ header")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    characteristics = struct.unpack_from("<H", data, pe + 4 + 18)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic != PE32_PLUS:
        raise ValueError("not a 64-bit program (optional header magic %#x)" % magic)
    dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
    directories = struct.unpack_from("<I", data, optional + 108)[0]
    relocations = 0
    if directories > BASE_RELOCATION_TABLE:
        _address, relocations = struct.unpack_from("<II", data, optional + 112 + 8 * BASE_RELOCATION_TABLE)
    return characteristics, dll_characteristics, relocations


def imported_libraries(data):
    """The names of the DLLs that a 64-bit PE file's import table names."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    import_rva = struct.unpack_from("<I", data, optional + 112 + 8 * IMPORT_TABLE)[0]
    table = pe + 24 + optional_size
    spans = [struct.unpack_from("<IIII", data, table + 40 * i + 8) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw in spans:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw
        raise ValueError("address %#x outside every section" % rva)

    names = set()
    descriptor = offset(import_rva) if import_rva else None
    while descriptor is not None:
        name_rva = struct.unpack_from("<I", data, descriptor + 12)[0]
        if name_rva == 0:
            break
        start = offset(name_rva)
        names.add(data[start:data.index(b"\0", start)].decode("ascii"))
        descriptor += 20
    return names


class PeHeaders(unittest.TestCase):
    def assert_protected(self, name, data):
        characteristics, dll_characteristics, _ = pe_headers(data)
        self.assertTrue(characteristics & IMAGE_FILE_EXECUTABLE_IMAGE, name)
        for what, flag in DLL_CHARACTERISTICS.items():
            self.assertTrue(dll_characteristics & flag, "%s: no %s (%#06x)" % (name, what, dll_characteristics))

    def test_every_program_and_library_of_the_zip_is_protected_and_relocatable(self):
        seen = set()
        with zipfile.ZipFile(ZIP) as archive:
            for member in archive.namelist():
                base = os.path.basename(member)
                if not base.lower().endswith((".exe", ".dll")):
                    continue
                seen.add(base)
                with self.subTest(file=member):
                    data = archive.read(member)
                    self.assert_protected(member, data)
                    characteristics, _, relocations = pe_headers(data)
                    self.assertFalse(characteristics & IMAGE_FILE_RELOCS_STRIPPED, "relocations stripped")
                    self.assertGreater(relocations, 0, "no base relocation table")
                    self.assertEqual(bool(characteristics & IMAGE_FILE_DLL), base.lower().endswith(".dll"))
        self.assertLessEqual(EXPECTED_IN_ZIP, seen)

    def test_only_the_report_programs_libraries_load_libpq_and_openssl(self):
        with zipfile.ZipFile(ZIP) as archive:
            imports = {os.path.basename(m): imported_libraries(archive.read(m)) for m in archive.namelist()
                       if m.lower().endswith((".exe", ".dll"))}
        self.assertLessEqual({"SDL2.dll", "SDL2_ttf.dll", "SDL2_image.dll"}, imports["kelmiro.exe"])
        self.assertLessEqual({"libssl-3-x64.dll", "libcrypto-3-x64.dll"}, imports["libpq.dll"])
        # Windows matches a DLL's name whatever its case; the linker may write it in capitals.
        folded = {name: {library.lower() for library in found} for name, found in imports.items()}
        self.assertIn("libpq.dll", folded["kelmiro-report.exe"])
        # Its SHA-256 is the shipped OpenSSL's, not a second copy linked into the program.
        self.assertIn("libcrypto-3-x64.dll", folded["kelmiro-report.exe"])
        for name in ("kelmiro.exe", "SDL2.dll", "SDL2_ttf.dll", "SDL2_image.dll", "libfreetype.dll"):
            with self.subTest(file=name):
                self.assertFalse({"libpq.dll", "libssl-3-x64.dll", "libcrypto-3-x64.dll"} & folded[name])

    def test_openssl_looks_for_its_configuration_only_where_an_administrator_writes(self):
        # A folder named without a drive would be on whichever drive is current, where any
        # user may make it, and a configuration there is loaded by every TLS connection.
        with zipfile.ZipFile(ZIP) as archive:
            [library] = [m for m in archive.namelist() if os.path.basename(m) == "libcrypto-3-x64.dll"]
            data = archive.read(library)
        for name in (b"OPENSSLDIR", b"ENGINESDIR", b"MODULESDIR"):
            with self.subTest(folder=name):
                start = data.index(name + b': "') + len(name) + 3
                folder = data[start:data.index(b'"', start)].decode("ascii")
                self.assertRegex(folder, r"^C:/Program Files/")

    def test_installer_is_protected(self):
        with open(SETUP, "rb") as f:
            self.assert_protected(os.path.basename(SETUP), f.read())

    def test_reader_rejects_what_is_not_a_64_bit_pe_file(self):
        program = bytearray(512)
        program[:2] = b"MZ"
        struct.pack_into("<I", program, 0x3C, 0x80)
        program[0x80:0x84] = b"PE\0\0"
        struct.pack_into("<H", program, 0x80 + 24, 0x10B)
        for data, message in ((b"\x7fELF" + bytes(508), "no MZ"), (bytes(program), "64-bit")):
            with self.subTest(message=message), self.assertRaisesRegex(ValueError, message):
                pe_headers(data)


if __name__ == "__main__":
    SETUP, ZIP = windows_packages(__doc__)
    unittest.main(verbosity=2)
