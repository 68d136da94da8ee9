#!/usr/bin/env bash
# The fresh-machine check (./dev fresh): a clean Debian 12 root made with mmdebstrap from
# Debian's own packages, adding only git and ca-certificates; the current main cloned into
# it; then, in a chroot, what a newcomer types: ./dev play (the game started under Xvfb),
# ./dev web (the page served), and CI=true bash .ci/run.
#
# The root gets this machine's certificate authorities and environment, as a newcomer's
# machine on the same network has them. Everything it mounts is mounted in a mount
# namespace of its own and unmounted again before anything is removed; nothing outside
# build-fresh/ changes. The packages downloaded stay in build-fresh/apt-cache for the next run.
#   fresh_machine.sh SOURCE_DIR
set -euo pipefail
SRC=$(cd "$1" && pwd)
OUT=$SRC/build-fresh
NEWROOT=$OUT/root
CACHE=$OUT/apt-cache
LOG=$OUT/ci.log
SUITE=bookworm

[ "$(id -u)" -eq 0 ] || { echo "fresh: needs root (chroot and mounts)" >&2; exit 2; }

STAGES=()
STAGE=
STAGE_START=0
stage() {
  stage_end
  STAGE=$1
  STAGE_START=$SECONDS
  echo "fresh: == $1" >&2
}
stage_end() {
  [ -n "$STAGE" ] || return 0
  STAGES+=("$(printf '%-34s %5d s' "$STAGE" $((SECONDS - STAGE_START)))")
  STAGE=
}

# Mounts at or below the root, deepest first.
mounts_below() {
  awk -v root="$NEWROOT" '{ p = $5; gsub(/\\040/, " ", p); if (p == root || index(p, root "/") == 1) print p }' \
    /proc/self/mountinfo | sort -r
}

# Every process whose root is the new root (services the tests left, a game still up).
stop_root_processes() {
  local pid link
  for _ in 1 2 3; do
    local found=0
    for link in /proc/[0-9]*/root; do
      pid=${link#/proc/}
      pid=${pid%/root}
      # Compared as files: a process in another mount namespace names its root differently.
      [ "$link" -ef "$NEWROOT" ] || continue
      kill -KILL "$pid" 2>/dev/null || true
      found=1
    done
    [ "$found" -eq 0 ] && return 0
    sleep 1
  done
}

# Removes the old root, but only once nothing is mounted below it, and never across a
# file system boundary.
remove_root() {
  [ -e "$NEWROOT" ] || return 0
  stop_root_processes
  local m
  while read -r m; do
    [ -n "$m" ] && umount -l "$m"
  done < <(mounts_below)
  if [ -n "$(mounts_below)" ]; then
    echo "fresh: something is still mounted below $NEWROOT; it is left as it is" >&2
    mounts_below >&2
    exit 1
  fi
  rm -rf --one-file-system "$NEWROOT"
}

report() {
  stage_end
  echo "fresh: the stages' times" >&2
  printf '  %s\n' "${STAGES[@]}" >&2
  # The processor time of every step (user and system, its children's included), for an
  # estimate of the run on a machine with fewer cores.
  echo "fresh: processor time of the steps (user, system)" >&2
  times >"$OUT/times.txt"  # not in a pipe: a subshell's times are its own
  tail -n 1 "$OUT/times.txt" | sed 's/^/  /' >&2
  if [ -f "$LOG" ] && grep -q "^dev: the stages' times" "$LOG"; then
    echo "fresh: inside, CI's own stages and tests" >&2
    sed -n "/^dev: the stages' times/,\$p" "$LOG" | grep -v '^dev: the ' >&2
  fi
}
trap 'stop_root_processes; report' EXIT

mkdir -p "$OUT" "$CACHE"
stage "remove the last root"
remove_root

stage "clean Debian 12 root (mmdebstrap)"
# The machine's own apt entries name the archive, as a newcomer's installer would.
sources=/etc/apt/sources.list.d/debian.sources
[ -f "$sources" ] || sources=/etc/apt/sources.list
mmdebstrap --variant=apt --include=git,ca-certificates --skip=essential/unlink \
  --setup-hook='mkdir -p "$1"/var/cache/apt/archives/' \
  --setup-hook="sync-in $CACHE /var/cache/apt/archives/" \
  --customize-hook="sync-out /var/cache/apt/archives $CACHE" \
  "$SUITE" "$NEWROOT" "$sources"

stage "certificates and clone"
if compgen -G "/usr/local/share/ca-certificates/*" >/dev/null; then
  cp -a /usr/local/share/ca-certificates/. "$NEWROOT/usr/local/share/ca-certificates/"
fi
chroot "$NEWROOT" update-ca-certificates >/dev/null 2>&1
git clone -q --branch main "file://$SRC" "$NEWROOT/root/kelmiro"
echo "fresh: main at $(git -C "$NEWROOT/root/kelmiro" log -1 --format='%h %s')" >&2

# What runs inside: the mounts a chroot needs, then the newcomer's commands. It runs in a
# mount namespace of its own, so that none of these mounts is seen outside, and unmounts
# them itself when it ends.
cat >"$OUT/inside.sh" <<'EOF'
set -euo pipefail
R=$1 CACHE=$2 STEP=$3
mount --make-rprivate /
mount --bind "$R" "$R"   # / inside must be a mount point (the full-disk tests mount below it)
mount -t proc proc "$R/proc"
mount --rbind /sys "$R/sys"
mount --make-rslave "$R/sys"
mount --rbind /dev "$R/dev"
mount --make-rslave "$R/dev"
mount --bind "$CACHE" "$R/var/cache/apt/archives"
cleanup() {
  umount "$R/var/cache/apt/archives" || umount -l "$R/var/cache/apt/archives"
  umount -R -l "$R/dev"
  umount -R -l "$R/sys"
  umount -l "$R/proc"
  umount -l "$R"
}
trap cleanup EXIT
chroot "$R" /bin/bash -c "cd /root/kelmiro && $STEP"
EOF

# inside STEP: one step in the root; whatever it leaves running is stopped after it.
inside() {
  local status=0
  unshare --mount --propagation private bash "$OUT/inside.sh" "$NEWROOT" "$CACHE" "$1" || status=$?
  stop_root_processes
  return "$status"
}

# ./dev play on the clean root: built and started, and still up five seconds later. Xvfb
# is the one package put in first, for a display.
stage "./dev play (under Xvfb)"
inside '
  apt-get update -q >/dev/null
  env DEBIAN_FRONTEND=noninteractive apt-get install -y -q xvfb >/dev/null
  Xvfb :73 -screen 0 1440x900x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
  DISPLAY=:73 ./dev play > /tmp/play.log 2>&1 & game=$!
  started=
  for _ in $(seq 1 1800); do
    kill -0 $game 2>/dev/null || break
    if [ "$(readlink /proc/$game/exe)" = "$PWD/build/bin/kelmiro" ]; then started=$SECONDS; break; fi
    sleep 1
  done
  [ -n "$started" ] && sleep 5
  if [ -n "$started" ] && kill -0 $game 2>/dev/null; then
    echo "fresh: ./dev play built the game and it is running"
    kill $game; wait $game 2>/dev/null || true; kill $xvfb
  else
    tail -n 40 /tmp/play.log; kill $xvfb; echo "fresh: ./dev play did not start the game" >&2; exit 1
  fi'

stage "./dev web (page served)"
inside '
  setsid ./dev web > /tmp/web.log 2>&1 & server=$!
  for _ in $(seq 1 1800); do
    kill -0 $server 2>/dev/null || break
    if python3 -c "import re, urllib.request as u; get = lambda f: u.urlopen(\"http://127.0.0.1:8000/\" + f, timeout=2).read(); get(re.search(rb\"kelmiro[.][0-9a-f]+[.]js\", get(\"\")).group().decode())" 2>/dev/null; then
      echo "fresh: ./dev web serves the page and its program"; kill -- -$server; exit 0
    fi
    sleep 1
  done
  tail -n 40 /tmp/web.log; kill -- -$server 2>/dev/null || true
  echo "fresh: ./dev web did not serve the page" >&2; exit 1'

stage "CI=true bash .ci/run"
status=0
inside 'CI=true bash .ci/run' 2>&1 | tee "$LOG" || status=$?
stop_root_processes
exit "$status"
