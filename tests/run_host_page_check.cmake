# Builds host_page_check with em++ and runs it under Node: the host page's JS as the
# browser build compiles it. Called by CTest with EMXX, NODE, SOURCE_DIR and OUT.
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${EMXX} -std=c++20 -I${SOURCE_DIR}/common
          ${SOURCE_DIR}/tests/host_page_check.cpp ${SOURCE_DIR}/common/media/web/host_page.cpp
          -sEXIT_RUNTIME=1 -sSINGLE_FILE=1 --pre-js ${SOURCE_DIR}/tests/host_page_check_pages.js
          -o ${OUT}/host_page_check.js
  RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "em++ could not build host_page_check")
endif()
execute_process(COMMAND ${NODE} ${OUT}/host_page_check.js RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "host_page_check failed under Node")
endif()
