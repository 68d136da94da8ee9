# The browser overlay bridge and its JSON encoder. Portable, so it is built and tested
# natively too; only the host page's calls (kel_web_host) need the browser build.
add_library(kel_overlay STATIC
  kelmiro/web_dom_overlay.cpp
  common/json_text.cpp)
target_link_libraries(kel_overlay PUBLIC kel_engine kel_text)

if(KELMIRO_WEB)
  add_library(kel_web_host STATIC common/media/web/host_page.cpp)
  target_link_libraries(kel_web_host PUBLIC kel_base)
  target_link_libraries(kel_overlay PUBLIC kel_web_host)
endif()

kelmiro_test(test_json_text SOURCES tests/test_json_text.cpp tests/python_json.cpp LIBS kel_overlay kel_test_support)
kelmiro_test(test_web_dom_overlay SOURCES tests/test_web_dom_overlay.cpp tests/python_json.cpp LIBS kel_overlay kel_test_support)

# The host page's JS, compiled as the browser build does and run under Node, where the
# browser toolchain and Node are on the machine.
if(NOT KELMIRO_WEB AND NOT WIN32)
  find_program(KELMIRO_EMXX em++)
  find_program(KELMIRO_NODE node)
  if(KELMIRO_EMXX AND KELMIRO_NODE)
    add_test(NAME host_page_in_node
      COMMAND ${CMAKE_COMMAND} -DEMXX=${KELMIRO_EMXX} -DNODE=${KELMIRO_NODE}
              -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DOUT=${CMAKE_BINARY_DIR}/host_page_check
              -P ${CMAKE_SOURCE_DIR}/tests/run_host_page_check.cmake)
  endif()
endif()
