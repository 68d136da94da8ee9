# Measuring and hardening: benchmarks and probes (bench/), the soak under random input
# (tests/soak/) and the libFuzzer targets (fuzz/, clang only). Desktop build only.
if(KELMIRO_WEB OR WIN32)
  return()
endif()

# What the benchmarks and probes share: the overlay's frame, and (from the test helpers)
# a real game driven into each of its states.
add_library(kel_bench_scenes STATIC bench/overlay_frame.cpp)
target_include_directories(kel_bench_scenes PUBLIC ${CMAKE_SOURCE_DIR}/bench)
target_link_libraries(kel_bench_scenes PUBLIC kel_engine kel_overlay kel_test_support)

find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(kelmiro_bench bench/bench_main.cpp)
  target_link_libraries(kelmiro_bench PRIVATE kel_bench_scenes kel_sdl_backend benchmark::benchmark)
else()
  message(STATUS "Google Benchmark not found (Debian package libbenchmark-dev): kelmiro_bench is not built")
endif()

add_executable(kelmiro_probe bench/probe_main.cpp bench/session_append.cpp)
target_link_libraries(kelmiro_probe PRIVATE kel_bench_scenes kel_sdl_backend)
find_program(KELMIRO_PYTHON3 python3)
if(KELMIRO_PYTHON3)
  add_test(NAME probe_frame_dump COMMAND ${KELMIRO_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/test_probe_dump.py $<TARGET_FILE:kelmiro_probe>)
endif()

# Preloaded into the real program by the bench runner to time its first presented frame.
add_library(kelmiro_first_frame_shim MODULE bench/first_frame_shim.c)
target_link_libraries(kelmiro_first_frame_shim PRIVATE PkgConfig::KEL_SDL ${CMAKE_DL_LIBS})

# The soak: a random player against the game, with the checks that the fuzzer shares.
add_library(kel_soak_checks STATIC tests/soak/soak_checks.cpp tests/soak/random_player.cpp)
target_include_directories(kel_soak_checks PUBLIC ${CMAKE_SOURCE_DIR}/tests/soak)
target_link_libraries(kel_soak_checks PUBLIC kel_engine)
kelmiro_test(test_soak SOURCES tests/soak/test_soak.cpp LIBS kel_soak_checks kel_test_support)
# The same random play with every frame drawn only where it changed, against whole redraws.
kelmiro_test(test_damage_soak SOURCES tests/soak/test_damage_soak.cpp LIBS kel_soak_checks kel_test_support)

# libFuzzer targets, in a build of their own with clang (./dev fuzz configures it with
# -fsanitize=fuzzer-no-link,address,undefined for everything they link).
option(KELMIRO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(KELMIRO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "KELMIRO_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_executable(fuzz_json_text fuzz/fuzz_json_text.cpp fuzz/json_reader.cpp)
  target_link_libraries(fuzz_json_text PRIVATE kel_overlay)
  add_executable(fuzz_game_events fuzz/fuzz_game_events.cpp)
  target_link_libraries(fuzz_game_events PRIVATE kel_soak_checks kel_sdl_backend)
  foreach(target fuzz_json_text fuzz_game_events)
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()

# What the game survives: session-file faults, kills, and a machine without Korean fonts.
kelmiro_test(test_faults
  SOURCES tests/soak/test_faults.cpp tests/session_logger_support.cpp
  LIBS kel_soak_checks kel_test_support)
if(TARGET test_faults)
  add_dependencies(test_faults kelmiro kelmiro_first_frame_shim)
endif()

# The browser build against a host page that misbehaves, run like the other browser tests.
kelmiro_browser_test(browser_host_faults ${CMAKE_SOURCE_DIR}/tests/soak/host_faults.test.mjs)

# The rasteriser's and the fonts' shortcuts draw exactly what the plain algorithms draw.
kelmiro_test(test_fast_paths SOURCES tests/soak/test_fast_paths.cpp LIBS kel_media kel_sdl_backend)
