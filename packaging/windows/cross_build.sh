#!/usr/bin/env bash
# The Windows build, made on Debian: SDL2, SDL2_ttf, SDL2_image and FreeType, and for the
# report program OpenSSL and PostgreSQL's client library (libpq), cross-built from Debian's
# own source packages into build-windows/deps (kept there, so a second run builds nothing
# again), then the game against them with mingw-w64.
#   cross_build.sh ROOT JOBS            run by ./dev, which installs the tools first
#   cross_build.sh ROOT JOBS wine-start  only start the build's Wine server (for its tests)
#   cross_build.sh ROOT JOBS wine-stop   stop it
#   cross_build.sh ROOT JOBS deps        only the libraries
set -euo pipefail
ROOT=$1
JOBS=$2
OUT=$ROOT/build-windows
DEPS=$OUT/deps
PREFIX=$DEPS/prefix
TOOLCHAIN=$ROOT/cmake/toolchains/mingw-w64-x86_64.cmake
export KELMIRO_WINDOWS_PREFIX=$PREFIX

# apt-get source needs a deb-src entry; it is made for the archive the machine already
# uses, whichever of apt's files that is named in.
ensure_deb_src() {
  if apt-get indextargets --format '$(CREATED_BY)' 2>/dev/null | grep -q '^Sources$'; then return 0; fi
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  local entries
  entries=$(python3 "$ROOT/packaging/windows/deb_src_entries.py" /etc/apt)
  printf '%s\n' "$entries" | "${sudo[@]}" tee /etc/apt/sources.list.d/kelmiro-deb-src.sources >/dev/null
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q </dev/null
}

# The version of a source package that the release's own suite holds: the security
# archive lists its sources but serves none to these machines.
release_version() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  apt-cache madison "$1" | awk -F' [|] ' -v suite=" $codename/main Sources" 'index($3, suite) { print $2; exit }'
}

# True when every pattern names an unpacked source folder.
have_sources() {
  local pattern
  for pattern in "$@"; do
    compgen -G "$DEPS/src/$pattern" >/dev/null || return 1
  done
}

fetch_sources() {
  mkdir -p "$DEPS/src"
  if have_sources 'freetype-*/CMakeLists.txt' 'libsdl2-image-*/CMakeLists.txt' 'libsdl2-ttf-*/CMakeLists.txt' \
       'libsdl2-2*/CMakeLists.txt' 'openssl-3*/Configure' 'postgresql-15-*/configure'; then
    return 0
  fi
  ensure_deb_src
  local openssl postgresql
  openssl=$(release_version openssl)
  postgresql=$(release_version postgresql-15)
  if [ -z "$openssl" ] || [ -z "$postgresql" ]; then
    echo "windows: the release's archive lists no sources of openssl or postgresql-15" >&2
    return 1
  fi
  (cd "$DEPS/src" && apt-get source -q --download-only libsdl2 libsdl2-ttf libsdl2-image freetype \
     "openssl=$openssl" "postgresql-15=$postgresql" </dev/null)
  local dsc
  for dsc in "$DEPS"/src/*.dsc; do
    local name
    name=$(basename "$dsc" .dsc)
    [ -d "$DEPS/src/${name%%_*}-${name#*_}" ] && continue
    (cd "$DEPS/src" && dpkg-source --no-check -x "$(basename "$dsc")" "${name%%_*}-${name#*_}" >/dev/null)
  done
}

# cmake_dep NAME SOURCE_DIR OPTIONS...: one library, configured, built and installed once.
cmake_dep() {
  local name=$1 src=$2
  shift 2
  [ -f "$DEPS/$name.done" ] && return 0
  local log=$DEPS/$name.log
  echo "windows: building $name for Windows (log: $log)" >&2
  if ! { cmake -S "$src" -B "$DEPS/build/$name" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@" &&
         cmake --build "$DEPS/build/$name" -j "$JOBS" && cmake --install "$DEPS/build/$name"; } >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    return 1
  fi
  touch "$DEPS/$name.done"
}

# logged_dep NAME COMMANDS: a library built by its own configure and make, once.
logged_dep() {
  local name=$1
  shift
  [ -f "$DEPS/$name.done" ] && return 0
  local log=$DEPS/$name.log start=$SECONDS
  echo "windows: building $name for Windows (log: $log)" >&2
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    return 1
  fi
  touch "$DEPS/$name.done"
  echo "windows: $name built in $((SECONDS - start)) s" >&2
}

MINGW=x86_64-w64-mingw32

# OpenSSL's libraries only (libcrypto-3-x64.dll, libssl-3-x64.dll), for libpq's TLS. Its
# configuration file and modules are looked for where OpenSSL's own Windows builds look,
# folders only an administrator may write to. Configure, running on Linux, would take
# C:/ for a relative path and put the prefix of this machine before it: a folder such as
# C:\work\... that any Windows user may create, and a configuration planted there would
# be loaded by every program that starts TLS. So the three are given to make itself.
OPENSSL_DIRS=("OPENSSLDIR=C:/Program Files/Common Files/SSL"
  "ENGINESDIR=C:/Program Files/OpenSSL/lib/engines-3" "MODULESDIR=C:/Program Files/OpenSSL/lib/ossl-modules")
build_openssl() {
  local src=$1 build=$DEPS/build/openssl
  rm -rf "$build"
  mkdir -p "$build"
  (cd "$build" &&
    "$src/Configure" mingw64 shared no-module no-tests "--prefix=$PREFIX" --libdir=lib \
      "CC=$MINGW-gcc-posix" "AR=$MINGW-ar" "RANLIB=$MINGW-ranlib" "RC=$MINGW-windres" &&
    make -j "$JOBS" "${OPENSSL_DIRS[@]}" build_libs && make "${OPENSSL_DIRS[@]}" install_dev)
}

# libpq alone, with the parts of the tree it is made of (src/port, src/common) and the
# headers a client needs; TLS from the OpenSSL above.
build_libpq() {
  local src=$1 build=$DEPS/build/libpq
  rm -rf "$build"
  mkdir -p "$build"
  (cd "$build" &&
    "$src/configure" "--host=$MINGW" "--prefix=$PREFIX" "CC=$MINGW-gcc-posix" \
      --with-ssl=openssl --without-readline --without-zlib --without-icu --without-llvm \
      "CPPFLAGS=-I$PREFIX/include" "LDFLAGS=-L$PREFIX/lib" &&
    make -j "$JOBS" -C src/port && make -j "$JOBS" -C src/common &&
    make -j "$JOBS" -C src/interfaces/libpq &&
    make -C src/include install && make -C src/interfaces/libpq install)
}

build_deps() {
  fetch_sources
  local d
  d() { compgen -G "$DEPS/src/$1" | head -n 1; }
  cmake_dep sdl2 "$(d 'libsdl2-2*')" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
  cmake_dep freetype "$(d 'freetype-*')" -DBUILD_SHARED_LIBS=ON -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
  cmake_dep sdl2_ttf "$(d 'libsdl2-ttf-*')" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
  cmake_dep sdl2_image "$(d 'libsdl2-image-*')" -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF \
    -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF -DSDL2IMAGE_SAMPLES=OFF \
    -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF \
    -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF \
    -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF \
    -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF
  logged_dep openssl build_openssl "$(d 'openssl-3*')"
  logged_dep libpq build_libpq "$(d 'postgresql-15-*')"
}

# Programs of the build that run at build or test time (the icon, the test suites) run
# under Wine, in a prefix of the build's own.
build_game() {
  cmake -S "$ROOT" -B "$OUT" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_PREFIX_PATH="$PREFIX" -DKELMIRO_WINDOWS_PREFIX="$PREFIX" \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=$ROOT/packaging/windows/wine_run.sh" >/dev/null
  cmake --build "$OUT" -j "$JOBS"
}

export WINEPREFIX=$OUT/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# The prefix's Wine server, started apart from the build so that no build step or test
# runner waits on a pipe that the server keeps open.
start_wine() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true  # already running
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

stop_wine() {
  wineserver -k </dev/null >/dev/null 2>&1 || true  # not running
}

case "${3:-build}" in
  wine-start) start_wine ;;
  wine-stop) stop_wine ;;
  deps) build_deps ;;
  build)
    build_deps
    trap stop_wine EXIT
    start_wine
    build_game
    ;;
esac
