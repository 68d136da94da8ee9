# The quiz engine (state machine, input, drawing of every screen) with the renderer,
# the portable half of the program's entry, and the desktop program.
add_library(kel_engine STATIC
  kelmiro/choice_engine.cpp
  kelmiro/choice_engine_draw.cpp
  kelmiro/ui.cpp)
target_link_libraries(kel_engine PUBLIC kel_content kel_drawing kel_session_logger kel_platform_utils kel_media kel_text)

add_library(kel_entry STATIC kelmiro/entry.cpp)
target_link_libraries(kel_entry PUBLIC kel_engine)

if(NOT KELMIRO_WEB)
  add_executable(kelmiro kelmiro/main.cpp)
  target_link_libraries(kelmiro PRIVATE kel_entry kel_engine kel_sdl_backend)

  # Helpers of the tests and the bench: a headless backend, temporary folders, Python's
  # readers of what the program writes, and a game driven into each of its states.
  add_library(kel_test_support STATIC
    tests/support/game_driver.cpp
    tests/support/headless_backend.cpp
    tests/support/python.cpp
    tests/support/temp_dir.cpp)
  target_include_directories(kel_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(kel_test_support PUBLIC kel_engine kel_sdl_backend)
  find_program(KELMIRO_PYTHON3 python3)
  target_compile_definitions(kel_test_support PRIVATE KELMIRO_PYTHON3="${KELMIRO_PYTHON3}")

  kelmiro_test(test_choice_engine SOURCES tests/test_choice_engine.cpp LIBS kel_test_support)
  kelmiro_test(test_entry SOURCES tests/test_entry.cpp LIBS kel_entry kel_test_support)
  # One of the entry's tests runs the real program.
  if(TARGET test_entry)
    add_dependencies(test_entry kelmiro)
  endif()
endif()
