# The caregivers' report: the session file's reader (both builds), the desktop program
# kelmiro-report with the view built in, the browser build's lazily loaded reader and
# view in dist/report, and their tests.
set(KELMIRO_REPORT_DIR ${CMAKE_SOURCE_DIR}/kelmiro/report)
set(KELMIRO_REPORT_VIEW_FILES
  ${KELMIRO_REPORT_DIR}/report_template.html ${KELMIRO_REPORT_DIR}/report_view.css ${KELMIRO_REPORT_DIR}/report_view.js)

if(EMSCRIPTEN)
  # The reader is loaded only when the report opens, so it is built for speed from the
  # same sources, without the game's size settings (-Oz, the small allocator, exceptions
  # caught through JS on every call that may throw: a year of daily rows took seconds).
  set(KELMIRO_REPORT_DIST ${CMAKE_BINARY_DIR}/dist/report)
  add_executable(kelmiro_report_reader kelmiro/report/report_reader_web.cpp
    common/session_report.cpp common/session_rows.cpp common/json_text.cpp common/utf8.cpp)
  set_target_properties(kelmiro_report_reader PROPERTIES
    OUTPUT_NAME report_reader SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${KELMIRO_REPORT_DIST})
  target_include_directories(kelmiro_report_reader PRIVATE ${KELMIRO_COMMON_DIR} ${KELMIRO_GAME_DIR})
  target_link_libraries(kelmiro_report_reader PRIVATE kel_warnings)
  target_compile_options(kelmiro_report_reader PRIVATE -O2 -fno-exceptions)
  target_link_options(kelmiro_report_reader PRIVATE -O2
    -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=KelmiroReportReader -sALLOW_MEMORY_GROWTH=1
    -sEXPORTED_FUNCTIONS=_malloc,_free,_kelmiro_report_records -sEXPORTED_RUNTIME_METHODS=UTF8ToString,HEAPU8)
  set(KELMIRO_REPORT_DIST_FILES)
  foreach(f report_page.js report_page.css report_view.js report_view.css)
    list(APPEND KELMIRO_REPORT_DIST_FILES ${KELMIRO_REPORT_DIST}/${f})
    add_custom_command(OUTPUT ${KELMIRO_REPORT_DIST}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELMIRO_REPORT_DIR}/${f} ${KELMIRO_REPORT_DIST}/${f}
      DEPENDS ${KELMIRO_REPORT_DIR}/${f})
  endforeach()
  add_custom_target(report_dist ALL DEPENDS kelmiro_report_reader ${KELMIRO_REPORT_DIST_FILES})
  return()
endif()

# The JSON encoder's source is compiled in here too: the overlay library that holds it
# brings the whole engine along, which the small browser reader must not.
add_library(kel_session_report STATIC common/session_report.cpp common/json_text.cpp)
target_link_libraries(kel_session_report PUBLIC kel_base kel_session_rows kel_text)

set(KELMIRO_REPORT_EMBEDDED ${CMAKE_BINARY_DIR}/generated/report_view_files.cpp)
add_custom_command(OUTPUT ${KELMIRO_REPORT_EMBEDDED}
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${KELMIRO_REPORT_DIR}/report_template.html
          -DSTYLE=${KELMIRO_REPORT_DIR}/report_view.css -DSCRIPT=${KELMIRO_REPORT_DIR}/report_view.js
          -DOUT=${KELMIRO_REPORT_EMBEDDED} -P ${KELMIRO_REPORT_DIR}/embed_view.cmake
  DEPENDS ${KELMIRO_REPORT_VIEW_FILES} ${KELMIRO_REPORT_DIR}/embed_view.cmake
  COMMENT "Building the report view into the report program")
add_library(kel_report_html STATIC kelmiro/report/report_html.cpp ${KELMIRO_REPORT_EMBEDDED})
target_include_directories(kel_report_html PUBLIC ${KELMIRO_REPORT_DIR})
target_link_libraries(kel_report_html PUBLIC kel_session_report)

if(UNIX)
  add_executable(kelmiro_report kelmiro/report/report_main.cpp)
  set_target_properties(kelmiro_report PROPERTIES OUTPUT_NAME kelmiro-report)
  target_link_libraries(kelmiro_report PRIVATE kel_report_html kel_session_logger kel_install_layout)
endif()

kelmiro_test(test_session_report SOURCES tests/report/test_session_report.cpp tests/python_json.cpp
  LIBS kel_report_html kel_test_support)

# In real Chromium: the desktop program's page and the browser build's report screen,
# against build-web/dist like the other browser tests.
if(TARGET kelmiro_report)
  kelmiro_browser_test(browser_report ${CMAKE_SOURCE_DIR}/tests/report/report.test.mjs
    "KELMIRO_REPORT_PROGRAM=$<TARGET_FILE:kelmiro_report>")
endif()
