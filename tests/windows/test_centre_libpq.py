#!/usr/bin/env python3
"""The cross-built libpq and OpenSSL at work under Wine: a Windows client (centre_client.exe)
connects over TCP to a real PostgreSQL 15 that this test starts on 127.0.0.1, logs in with
SCRAM-SHA-256 using the password it kept with DPAPI and read back in memory, and gets
`SELECT 1`; a wrong password is refused. With sslmode=verify-full against a server
certificate signed by a throwaway certificate authority, that authority is accepted over
TLS 1.3 and another one is refused.

    test_centre_libpq.py <centre_client.exe> <wine_run.sh>

Exits 77 (skipped) where PostgreSQL 15, root or Wine is missing, unless under CI.
"""
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import throwaway_postgres  # noqa: E402
from needs import unavailable  # noqa: E402

CLIENT = WINE_RUN = None
DATABASE = "kelmiro_centre"
USER = "device_wine"


def openssl(*args, cwd):
    subprocess.run(("openssl",) + args, cwd=cwd, check=True, capture_output=True, timeout=60)


def make_authority(folder, name):
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=" + name, "-keyout", name + ".key", "-out", name + ".crt", cwd=folder)
    return os.path.join(folder, name + ".crt")


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


class CentreLibpq(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="kelmiro-centre-tls-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.right_ca = make_authority(cls.folder, "centre-ca")
        cls.wrong_ca = make_authority(cls.folder, "other-ca")
        with open(os.path.join(cls.folder, "server.ext"), "w") as f:
            f.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
        openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=127.0.0.1",
                "-keyout", "server.key", "-out", "server.csr", cwd=cls.folder)
        openssl("x509", "-req", "-in", "server.csr", "-CA", "centre-ca.crt", "-CAkey", "centre-ca.key",
                "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.crt", cwd=cls.folder)
        cls.server = throwaway_postgres.Server(os.path.join(cls.folder, "server.crt"),
                                               os.path.join(cls.folder, "server.key"))
        cls.addClassCleanup(cls.server.stop)
        cls.server.start()
        cls.password = throwaway_postgres.random_password()
        cls.server.sql("CREATE DATABASE " + DATABASE)
        cls.server.sql("CREATE ROLE %s LOGIN PASSWORD '%s'" % (USER, cls.password))
        cls.addClassCleanup(cls.remove_kept_password)

    @classmethod
    def kept_password_files(cls):
        """The client's DPAPI file in the Wine prefix's %APPDATA%: named by the SHA-256 of
        its target's four fields, each ended by a NUL."""
        prefix = os.environ.get("KELMIRO_WINEPREFIX") or os.path.join(
            os.path.dirname(os.path.abspath(WINE_RUN)), "..", "..", "build-windows", "wine-prefix")
        target = "".join(field + "\0" for field in ("127.0.0.1", str(cls.server.port), DATABASE, USER))
        name = hashlib.sha256(target.encode()).hexdigest() + ".dpapi"
        return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "Kelmiro", "centre", name))

    @classmethod
    def remove_kept_password(cls):
        for path in cls.kept_password_files():
            os.remove(path)

    def connect(self, password, sslmode, root_certificate=None):
        args = [WINE_RUN, CLIENT, "127.0.0.1", str(self.server.port), DATABASE, USER, sslmode]
        if root_certificate:
            args.append(windows_path(root_certificate))
        return subprocess.run(args, input=password + "\n", capture_output=True, text=True, timeout=180)

    def test_the_role_keeps_a_scram_verifier(self):
        self.assertEqual(self.server.sql("SELECT left(rolpassword, 14) FROM pg_authid WHERE rolname = '%s'" % USER),
                         "SCRAM-SHA-256$")

    def test_scram_over_tcp_with_the_kept_password_and_a_wrong_one_refused(self):
        done = self.connect(self.password, "disable")
        self.assertEqual((done.returncode, done.stdout), (0, "1 none\n"), done.stderr)
        [kept] = self.kept_password_files()
        with open(kept, "rb") as f:
            self.assertNotIn(self.password.encode(), f.read())
        refused = self.connect(self.password + "x", "disable")
        self.assertEqual(refused.returncode, 1, refused.stdout)
        self.assertIn("password authentication failed", refused.stderr)

    def test_verify_full_accepts_the_servers_authority_and_refuses_another(self):
        done = self.connect(self.password, "verify-full", self.right_ca)
        self.assertEqual((done.returncode, done.stdout), (0, "1 TLSv1.3\n"), done.stderr)
        refused = self.connect(self.password, "verify-full", self.wrong_ca)
        self.assertEqual(refused.returncode, 1, refused.stdout)
        self.assertIn("certificate verify failed", refused.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    CLIENT, WINE_RUN = sys.argv.pop(1), sys.argv.pop(1)
    throwaway_postgres.require()
    if shutil.which("wine") is None or shutil.which("openssl") is None:
        unavailable("Wine and openssl", "Debian packages wine64 openssl")
    unittest.main(verbosity=2)
