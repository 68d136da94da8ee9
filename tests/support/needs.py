"""What a Python test does when something it needs is not on the machine: on a developer's
machine it reports itself skipped (CTest's code 77), under CI (CI=true), where a skip would
hide a test that never ran, it fails and names what to install. Also the Windows packages
that the Windows package tests are given."""
import os
import sys


def strict():
    """True under CI, or where ./dev asks for a build's tests to be required."""
    return os.environ.get("CI", "").lower() in ("true", "1", "yes")


def unavailable(what, how, required_by=None):
    """Ends the test program: `what` is missing, `how` says what brings it (a Debian
    package or a ./dev verb). `required_by` names an environment variable that, set to 1,
    makes it a failure outside CI too."""
    required = strict() or (required_by is not None and os.environ.get(required_by) == "1")
    if required:
        sys.exit(f"missing: {what} ({how})")
    print(f"skipped: {what} is missing ({how})")
    sys.exit(77)


def windows_packages(usage):
    """The installer and the zip named on the command line, taken off sys.argv before
    unittest reads it; without both arguments the program ends with usage, and a package
    that is not there yet is unavailable (./dev windows makes them)."""
    if len(sys.argv) != 3:
        sys.exit(usage)
    setup, archive = sys.argv.pop(1), sys.argv.pop(1)
    if not (os.path.isfile(setup) and os.path.isfile(archive)):
        unavailable("the Windows packages " + setup + ", " + archive, "./dev windows makes them",
                    required_by="KELMIRO_REQUIRE_WINDOWS")
    return setup, archive
