# How tests are registered: GoogleTest suites (kelmiro_test), the browser tests run in
# Chromium against the browser build's dist/ (kelmiro_browser_test), and which suites
# the Windows build runs under Wine. The browser build itself registers no tests.
if(KELMIRO_WEB)
  function(kelmiro_test)
  endfunction()
  function(kelmiro_browser_test)
  endfunction()
  function(kelmiro_unavailable_test)
  endfunction()
  return()
endif()

enable_testing()
if(WIN32 AND CMAKE_CROSSCOMPILING)
  # Cross-built test programs link GoogleTest built from Debian's sources for Windows.
  include(${CMAKE_CURRENT_LIST_DIR}/windows/googletest.cmake)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# The suites that run under Wine: everything they test is plain C++ or SDL, nothing of Linux.
set(KELMIRO_WINDOWS_TESTS test_pixel_screen test_constants test_language test_levels test_keyboard_nav
  test_senior_helpers test_windows_platform test_windows_sound test_korean_numbers test_windows_speech
  test_windows_credentials)

# kelmiro_test(NAME SOURCES... LIBS...): one GoogleTest executable, its cases listed by CTest.
# Tests run with SDL's dummy video driver so that no display is needed.
function(kelmiro_test name)
  # The Windows build runs only the suites that do not depend on Linux itself.
  if(WIN32 AND NOT name IN_LIST KELMIRO_WINDOWS_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE kel_base ${T_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KELMIRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}" KELMIRO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy")
endfunction()

# kelmiro_unavailable_test(NAME WHAT HOW): stands for a test that cannot be built or run
# here because WHAT is missing (HOW says what brings it), so that it is never silently
# left out: it reports itself skipped, and under CI (CI=true) it fails.
function(kelmiro_unavailable_test name what how)
  add_test(NAME ${name} COMMAND sh -c
    "echo \"missing: $1 ($2)\"; case \"$CI\" in true|1|yes) exit 1;; esac; exit 77" sh "${what}" "${how}")
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# The browser tests need Node, and Chromium (KELMIRO_CHROMIUM, else run.mjs looks on
# PATH); the Windows build runs none.
if(WIN32)
  function(kelmiro_browser_test)
  endfunction()
  return()
endif()
if(NOT KELMIRO_NODE)
  function(kelmiro_browser_test name)
    kelmiro_unavailable_test(${name} "Node.js" "Debian package nodejs")
  endfunction()
  return()
endif()

# Before any browser test: the dist/ they load must be newer than the sources it is
# built from. Where the browser build's folder is there, an old dist/ is rebuilt;
# without it the test fails and says so. Without any dist/ it passes, and the browser
# tests report themselves skipped (or fail under KELMIRO_REQUIRE_WEB).
add_test(NAME browser_web_build_current
  COMMAND ${CMAKE_COMMAND} -DDIST=${KELMIRO_WEB_DIST} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -P ${CMAKE_CURRENT_LIST_DIR}/check_web_dist.cmake)
set_tests_properties(browser_web_build_current PROPERTIES FIXTURES_SETUP kelmiro_web_dist TIMEOUT 1200)

# kelmiro_browser_test(NAME FILE [ENV...]): one browser test file run by CTest against
# KELMIRO_WEB_DIST; without a web build it reports itself skipped.
function(kelmiro_browser_test name test_file)
  add_test(NAME ${name}
    COMMAND ${KELMIRO_NODE} ${CMAKE_SOURCE_DIR}/tests/web/run.mjs ${test_file}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
  list(JOIN ARGN ";" extra)
  set(environment "KELMIRO_WEB_DIST=${KELMIRO_WEB_DIST};KELMIRO_WEB_ARTIFACTS=${CMAKE_BINARY_DIR}/browser-test-output")
  if(KELMIRO_CHROMIUM)
    string(APPEND environment ";KELMIRO_CHROMIUM=${KELMIRO_CHROMIUM}")
  endif()
  # The same Python as every other test reads back what the program wrote with.
  if(KELMIRO_PYTHON3)
    string(APPEND environment ";KELMIRO_PYTHON3=${KELMIRO_PYTHON3}")
  endif()
  if(extra)
    string(APPEND environment ";${extra}")
  endif()
  set_tests_properties(${name} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    # Timing checks (a feedback lasts a second) want the machine to themselves.
    RESOURCE_LOCK browser
    FIXTURES_REQUIRED kelmiro_web_dist
    ENVIRONMENT "${environment}")
endfunction()
