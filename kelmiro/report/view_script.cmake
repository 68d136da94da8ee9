# The report's scripts as the page runs them: report_rules.js (and the view after it) with
# the shape of a game (@KELMIRO_TOTAL_LEVELS@, @KELMIRO_TRIALS_PER_LEVEL@) put in from the
# game's constants.hpp, so that the report holds no copy of its own. embed_view.cmake
# builds them into the report program; the browser build writes them into dist/report
# and the native build the rules for their Node test, each run as:
#   cmake -DSCRIPT=report_rules.js -DCONSTANTS=constants.hpp -DOUT=... -P view_script.cmake

# Sets `out_var` to `script`'s text with the numbers from `constants` in their places.
function(kelmiro_view_script script constants out_var)
  file(READ ${constants} numbers)
  file(READ ${script} text)
  foreach(name TOTAL_LEVELS TRIALS_PER_LEVEL)
    if(NOT numbers MATCHES "inline constexpr int ${name} = ([0-9]+);")
      message(FATAL_ERROR "${constants} has no 'inline constexpr int ${name} = N;'")
    endif()
    string(REPLACE "@KELMIRO_${name}@" "${CMAKE_MATCH_1}" text "${text}")
  endforeach()
  if(text MATCHES "@KELMIRO_[A-Z_]*@")
    message(FATAL_ERROR "${script} names ${CMAKE_MATCH_0}, which nothing fills in")
  endif()
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

# Writes `content` to `file` only when it changes, so that an unchanged view rebuilds nothing.
function(kelmiro_write_if_changed file content)
  set(old "")
  if(EXISTS ${file})
    file(READ ${file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${file} "${content}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  kelmiro_view_script(${SCRIPT} ${CONSTANTS} content)
  kelmiro_write_if_changed(${OUT} "${content}")
endif()
