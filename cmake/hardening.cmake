# The native Linux build is hardened as Debian hardens its own packages: every program of
# the tree (the game, the report, the tests and benchmarks, so that they run what is
# shipped). The flags come from dpkg-buildflags with every hardening feature on, so that
# they follow Debian's toolchain; without it, the same list as Debian 12 gives.
# Sanitizer builds (./dev's ASan and fuzz trees) leave it out: _FORTIFY_SOURCE and the
# sanitizers' own interceptors clash. Windows and the browser have hardening of their own.
if(KELMIRO_WEB OR WIN32)
  return()
endif()

if("${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "-fsanitize=")
  set(kelmiro_hardening_default OFF)
else()
  set(kelmiro_hardening_default ON)
endif()
option(KELMIRO_HARDENING "Build with Debian's hardening flags" ${kelmiro_hardening_default})
if(NOT KELMIRO_HARDENING)
  return()
endif()

find_program(KELMIRO_DPKG_BUILDFLAGS dpkg-buildflags)

# kelmiro_buildflags(OUT NAME FALLBACK): the flags dpkg-buildflags gives for NAME, less
# those that are not about hardening (optimisation and debug information belong to the
# build type, the file prefix map to Debian's own source packages).
function(kelmiro_buildflags out name fallback)
  set(flags "${fallback}")
  if(KELMIRO_DPKG_BUILDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${KELMIRO_DPKG_BUILDFLAGS} --get ${name}
      OUTPUT_VARIABLE given OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0)
      separate_arguments(flags UNIX_COMMAND "${given}")
    endif()
  endif()
  list(FILTER flags EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*|-Wdate-time)$")
  set(${out} "${flags}" PARENT_SCOPE)
endfunction()

kelmiro_buildflags(KELMIRO_HARDENING_CPPFLAGS CPPFLAGS "-D_FORTIFY_SOURCE=2")
kelmiro_buildflags(KELMIRO_HARDENING_CXXFLAGS CXXFLAGS
  "-fstack-protector-strong;-Wformat;-Werror=format-security")
kelmiro_buildflags(KELMIRO_HARDENING_LDFLAGS LDFLAGS "-Wl,-z,relro;-Wl,-z,now")
list(APPEND KELMIRO_HARDENING_CXXFLAGS -fstack-clash-protection)
# Control-flow protection (-fcf-protection) is x86's own: compilers for other processors,
# an arm64 care-home computer's among them, refuse it, whoever asks for it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86|x86)$")
  list(APPEND KELMIRO_HARDENING_CXXFLAGS -fcf-protection)
else()
  list(FILTER KELMIRO_HARDENING_CXXFLAGS EXCLUDE REGEX "^-fcf-protection")
endif()

# Fortified functions need optimisation: glibc warns on every file otherwise.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(${KELMIRO_HARDENING_CPPFLAGS})
endif()
add_compile_options(${KELMIRO_HARDENING_CXXFLAGS})
add_link_options(${KELMIRO_HARDENING_LDFLAGS})

# Position-independent programs are Debian's compiler's default (-fPIE, -pie), which
# dpkg-buildflags therefore leaves out. CMake's POSITION_INDEPENDENT_CODE is not used:
# it compiles the static libraries with -fPIC, whose calls between them may then not be
# inlined (about 7 % more instructions in a frame drawn whole).

set(shown ${KELMIRO_HARDENING_CPPFLAGS} ${KELMIRO_HARDENING_CXXFLAGS} ${KELMIRO_HARDENING_LDFLAGS})
list(JOIN shown " " shown)
message(STATUS "Hardening: ${shown}")
