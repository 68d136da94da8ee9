#!/usr/bin/env python3
"""The password file as Debian's own libpq reads it: a password kept by the credentials
service (save_centre_password) for a role whose name and password hold ':', '\\' and '*'
lets psql log in with SCRAM over TCP to a real PostgreSQL 15 that this test starts, with
no password given to psql, even below a wildcard line that was there before; and a wrong
password kept for the same target is what libpq then sends.

    test_pgpass_libpq.py <save_centre_password>

Exits 77 (skipped) where PostgreSQL 15 or root is missing, unless under CI.
"""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "support"))
import throwaway_postgres  # noqa: E402

SAVER = None
ROLE = "kel:miro\\dev*"
PASSWORD = "pa:ss\\w*rd:"


class PasswordFileForLibpq(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = throwaway_postgres.Server()
        cls.addClassCleanup(cls.server.stop)
        cls.server.start()
        # The role's name and password as SQL literals, quotes doubled.
        cls.server.sql("CREATE ROLE \"%s\" LOGIN PASSWORD '%s'" % (ROLE, PASSWORD.replace("'", "''")))
        cls.home = tempfile.mkdtemp(prefix="kelmiro-pgpass-home-")
        cls.addClassCleanup(shutil.rmtree, cls.home, True)
        cls.env = {k: v for k, v in os.environ.items() if not k.startswith("PG")}
        cls.env["HOME"] = cls.home

    def save(self, password):
        done = subprocess.run([SAVER, "127.0.0.1", str(self.server.port), "postgres", ROLE], input=password + "\n",
                              env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(done.returncode, 0, done.stderr)

    def psql(self):
        return subprocess.run([throwaway_postgres.PSQL, "-X", "-w", "-A", "-t", "-h", "127.0.0.1", "-p",
                               str(self.server.port), "-U", ROLE, "-d", "postgres", "-c", "SELECT 1"],
                              env=self.env, capture_output=True, text=True, timeout=30)

    def test_libpq_logs_in_with_the_kept_line_and_sends_what_was_kept(self):
        pgpass = os.path.join(self.home, ".pgpass")
        with open(pgpass, "w") as f:
            f.write("# before us\n*:*:*:*:not-the-password\n")
        os.chmod(pgpass, 0o600)
        self.assertNotEqual(self.psql().returncode, 0, "the wildcard line's password was refused")

        self.save(PASSWORD)
        self.assertEqual(stat.S_IMODE(os.stat(pgpass).st_mode), 0o600)
        done = self.psql()
        self.assertEqual((done.returncode, done.stdout), (0, "1\n"), done.stderr)
        with open(pgpass) as f:
            self.assertIn("*:*:*:*:not-the-password\n", f.read())

        self.save(PASSWORD + "x")
        refused = self.psql()
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn("password authentication failed", refused.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    SAVER = sys.argv.pop(1)
    throwaway_postgres.require()
    unittest.main(verbosity=2)
