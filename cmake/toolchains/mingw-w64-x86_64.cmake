# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The -posix compilers:
# the default thread model has no std::mutex. Libraries built for Windows are looked
# for below KELMIRO_WINDOWS_PREFIX only, never in the host's /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELMIRO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KELMIRO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELMIRO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KELMIRO_MINGW}-windres)
set(CMAKE_STRIP ${KELMIRO_MINGW}-strip CACHE FILEPATH "strip for Windows binaries")

if(DEFINED ENV{KELMIRO_WINDOWS_PREFIX})
  set(KELMIRO_WINDOWS_PREFIX $ENV{KELMIRO_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${KELMIRO_MINGW} ${KELMIRO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
