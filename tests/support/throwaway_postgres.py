"""A real PostgreSQL 15 of a test's own: initdb and pg_ctl from Debian's postgresql-15,
run as nobody (runuser, so the test runs as root) in a fresh folder, listening on
127.0.0.1 at a random port and on a socket of its own folder, storing passwords as
SCRAM-SHA-256, with TLS when given a certificate; stopped by its postmaster's pid. The
socket's connections are trusted (only root and nobody reach the folder), TCP ones must
give a password."""
import os
import pwd
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from needs import unavailable

BIN = "/usr/lib/postgresql/15/bin"
PSQL = "/usr/bin/psql"


def require():
    """Ends the test program, skipped or failed as needs.unavailable says, where a
    throwaway server cannot be started here."""
    if not os.path.isfile(os.path.join(BIN, "initdb")) or not os.path.isfile(PSQL):
        unavailable("PostgreSQL 15 (initdb, psql)", "Debian packages postgresql-15 postgresql-client-15")
    if os.geteuid() != 0 or shutil.which("runuser") is None:
        unavailable("root, to run PostgreSQL as nobody with runuser", "run the test as root")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """start() makes and starts the server, stop() stops it by its pid and removes its folder."""

    def __init__(self, certificate=None, key=None):
        self.certificate, self.key = certificate, key
        self.folder = tempfile.mkdtemp(prefix="kelmiro-pg-")
        self.nobody = pwd.getpwnam("nobody")
        os.chown(self.folder, self.nobody.pw_uid, self.nobody.pw_gid)
        self.data = os.path.join(self.folder, "data")
        self.sockets = os.path.join(self.folder, "sockets")
        self.port = None
        self.pid = None

    def as_nobody(self, *args):
        done = subprocess.run(("runuser", "-u", "nobody", "--") + args, cwd=self.folder, capture_output=True,
                              text=True, timeout=120)
        if done.returncode != 0:
            raise AssertionError("%s ended with %d:\n%s%s" % (os.path.basename(args[0]), done.returncode, done.stdout,
                                                              done.stderr))
        return done

    def start(self):
        for folder in (self.sockets, self.data):
            os.mkdir(folder, 0o700)
            os.chown(folder, self.nobody.pw_uid, self.nobody.pw_gid)
        options = ["-c", "password_encryption=scram-sha-256"]
        if self.certificate:
            tls = os.path.join(self.folder, "tls")
            os.mkdir(tls, 0o700)
            for name, source in (("server.crt", self.certificate), ("server.key", self.key)):
                shutil.copyfile(source, os.path.join(tls, name))
                os.chmod(os.path.join(tls, name), 0o600)
                os.chown(os.path.join(tls, name), self.nobody.pw_uid, self.nobody.pw_gid)
            os.chown(tls, self.nobody.pw_uid, self.nobody.pw_gid)
            options += ["-c", "ssl=on", "-c", "ssl_cert_file=" + os.path.join(tls, "server.crt"),
                        "-c", "ssl_key_file=" + os.path.join(tls, "server.key")]
        self.as_nobody(os.path.join(BIN, "initdb"), "-D", self.data, "-U", "postgres", "-E", "UTF8",
                       "--auth-local=trust", "--auth-host=scram-sha-256")
        with open(os.path.join(self.data, "pg_hba.conf"), "w") as f:
            f.write("local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n")
        # A port another program took between the choice and the start: another one.
        for attempt in range(5):
            self.port = free_port()
            command = " ".join(["-k", self.sockets, "-c", "listen_addresses=127.0.0.1", "-p", str(self.port)] + options)
            try:
                self.as_nobody(os.path.join(BIN, "pg_ctl"), "-D", self.data, "-l", os.path.join(self.folder, "log"),
                               "-w", "-t", "60", "-o", command, "start")
                break
            except AssertionError as failure:
                if attempt == 4:
                    log = os.path.join(self.folder, "log")
                    raise AssertionError("PostgreSQL did not start: %s\n%s" % (
                        failure, open(log).read() if os.path.exists(log) else ""))
        with open(os.path.join(self.data, "postmaster.pid")) as f:
            self.pid = int(f.readline())
        return self

    def sql(self, statement, database="postgres"):
        """One statement as the superuser over the socket; its rows, unaligned."""
        return subprocess.run((PSQL, "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", self.sockets,
                               "-p", str(self.port), "-U", "postgres", "-d", database, "-c", statement),
                              check=True, capture_output=True, text=True, timeout=60).stdout.strip()

    def stop(self):
        if self.pid is not None:
            try:
                os.kill(self.pid, signal.SIGINT)  # a fast shutdown
                deadline = time.monotonic() + 30
                while alive(self.pid) and time.monotonic() < deadline:
                    time.sleep(0.05)
                if alive(self.pid):
                    os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.pid = None
        shutil.rmtree(self.folder, ignore_errors=True)


def alive(pid):
    """The process runs (an exited one that nobody reaped yet does not)."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def random_password():
    return "".join(random.choice("abcdefghijkmnpqrstuvwxyz23456789") for _ in range(24))
