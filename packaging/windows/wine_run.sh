#!/bin/sh
# Runs a program of the Windows build under Wine, in the build's own prefix
# (build-windows/wine-prefix, made on first use), without Wine's own chatter.
# The prefix's Wine server must already run when a test runner waits on our output:
# ./dev starts it beforehand.
here=$(cd "$(dirname "$0")/../.." && pwd)
export WINEPREFIX="${KELMIRO_WINEPREFIX:-$here/build-windows/wine-prefix}"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
