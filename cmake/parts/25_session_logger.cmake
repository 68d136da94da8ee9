# The family's session log: counters of a play session appended to the game's CSV file.
# The shape of a row, pure text: the logger and any reader of the file share it.
add_library(kel_session_rows STATIC common/session_rows.cpp)
target_link_libraries(kel_session_rows PUBLIC kel_base)

add_library(kel_session_logger STATIC common/shared_session_logger.cpp common/session_file.cpp)
if(NOT WIN32)
  target_sources(kel_session_logger PRIVATE common/session_file_posix.cpp)
endif()
target_link_libraries(kel_session_logger PUBLIC kel_base kel_install_layout kel_session_rows)
target_compile_definitions(kel_session_logger PRIVATE KELMIRO_COMMON_DIR="${KELMIRO_COMMON_DIR}")

kelmiro_test(test_session_rows SOURCES tests/test_session_rows.cpp LIBS kel_session_rows)

# The tests read the file back with Python's csv module.
kelmiro_test(test_session_logger
  SOURCES tests/test_session_logger.cpp tests/session_logger_support.cpp
  LIBS kel_session_logger kel_test_support)
if(TARGET test_session_logger)
  target_compile_definitions(test_session_logger PRIVATE KELMIRO_COMMON_DIR="${KELMIRO_COMMON_DIR}")
endif()
