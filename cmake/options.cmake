# What the whole tree shares, set once: the build flavour, the version, the folders, the
# tools found on the machine, and the names of the packages made from the version.

if(EMSCRIPTEN)
  set(KELMIRO_WEB ON)
else()
  set(KELMIRO_WEB OFF)
endif()

# The one place of the version: both packages, their file names and the tests that read
# them, and the Windows program's version record (four numbers there: 1,0,0,0).
set(KELMIRO_VERSION 1.0.0)
string(REPLACE "." "," KELMIRO_VERSION_RC "${KELMIRO_VERSION},0")

set(KELMIRO_GAME_DIR ${CMAKE_SOURCE_DIR}/kelmiro)
set(KELMIRO_COMMON_DIR ${CMAKE_SOURCE_DIR}/common)

option(KELMIRO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
# The bench and its probe count instructions with valgrind's client requests, so they
# are built where valgrind's headers are; ./dev says which for each verb.
find_path(KELMIRO_CALLGRIND_INCLUDE valgrind/callgrind.h)
if(KELMIRO_CALLGRIND_INCLUDE)
  set(kelmiro_bench_default ON)
else()
  set(kelmiro_bench_default OFF)
endif()
option(KELMIRO_BENCH "Build the benchmarks and the probe (needs valgrind's headers)" ${kelmiro_bench_default})

if(KELMIRO_WEB)
  # The page and the program as the browser build assembles them, under their own names;
  # dist/ is this folder ready to be served, with names that change with their content
  # (kelmiro/web/name_by_content.py).
  set(KELMIRO_PAGE_DIR ${CMAKE_BINARY_DIR}/page)
  set(KELMIRO_DIST_DIR ${CMAKE_BINARY_DIR}/dist)
else()
  # The browser build's dist/ as the native build's browser tests and the web archive
  # use it; ./dev builds it in build-web.
  set(KELMIRO_WEB_DIST ${CMAKE_SOURCE_DIR}/build-web/dist CACHE PATH "dist/ folder of the browser build")
endif()

# Tools that builds and tests run. Each may be missing where nothing needs it; whoever
# needs one says so. Python reads back the CSV and JSON, packs the .ico and runs the
# package tests; Node runs the browser tests and the page texts' program; em++ builds
# the host page's check for Node in the native build.
find_program(KELMIRO_PYTHON3 python3)
find_program(KELMIRO_NODE node)
# The browser tests' Chromium (tests/web/run.mjs looks on PATH itself when this is empty).
find_program(KELMIRO_CHROMIUM NAMES chromium chromium-browser google-chrome google-chrome-stable)
if(NOT KELMIRO_WEB AND NOT WIN32)
  find_program(KELMIRO_EMXX em++)
endif()

# Where the packages land and what they are called.
set(KELMIRO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
set(KELMIRO_WEB_ARCHIVE kelmiro-web-${KELMIRO_VERSION})
# The Windows packages' names (packaging/windows/cpack_file_names.cmake makes them from
# the version); the native build's Windows test looks for them in build/packages.
set(KELMIRO_WINDOWS_SETUP kelmiro-${KELMIRO_VERSION}-setup.exe)
set(KELMIRO_WINDOWS_ZIP kelmiro-${KELMIRO_VERSION}-win64.zip)
# The Windows program's icon, drawn by packaging/ and compiled into the program by kelmiro/desktop/.
set(KELMIRO_ICO ${CMAKE_BINARY_DIR}/kelmiro.ico)
if(NOT KELMIRO_WEB AND NOT WIN32)
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE KELMIRO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT KELMIRO_DEB_ARCH)
    set(KELMIRO_DEB_ARCH amd64)
  endif()
  set(KELMIRO_DEB_FILE kelmiro_${KELMIRO_VERSION}_${KELMIRO_DEB_ARCH}.deb)
endif()

# Installing and packing copy what is built (./dev package builds first) rather than
# building the whole tree, tests and tools included, one step at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
