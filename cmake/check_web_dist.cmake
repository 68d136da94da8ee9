# Run by CTest before the browser tests (cmake -DDIST=... -DSOURCE_DIR=... -P): is the
# browser build's dist/ newer than every source it is built from? If not, and DIST's
# parent is that build's folder, the build is brought up to date; otherwise this fails.
# A missing dist/ is no error here: the browser tests skip or fail on their own.
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS ${DIST}/index.html)
  message(STATUS "No browser build in ${DIST}: nothing to check")
  return()
endif()
get_filename_component(build_dir ${DIST} DIRECTORY)
# The build's own rules copy a page file only when it changed, so a dist/ file may stay
# older than a source that was saved again; a build that ran leaves this stamp instead.
set(stamp ${build_dir}/web-dist-checked.stamp)

# The newest modification time, in seconds, of the files below the folders and of the
# single files given (each only where it exists).
function(newest out)
  cmake_parse_arguments(N "" "" "FOLDERS;FILES" ${ARGN})
  set(files)
  foreach(folder IN LISTS N_FOLDERS)
    file(GLOB_RECURSE found LIST_DIRECTORIES false ${folder}/*)
    list(APPEND files ${found})
  endforeach()
  foreach(f IN LISTS N_FILES)
    if(EXISTS ${f})
      list(APPEND files ${f})
    endif()
  endforeach()
  # A build tree's game writes its session files into common/session_logs: no source.
  list(FILTER files EXCLUDE REGEX "/common/session_logs/|\\.swp$")
  set(latest 0)
  set(latest_file "")
  foreach(f IN LISTS files)
    file(TIMESTAMP ${f} t "%s" UTC)
    if(t GREATER latest)
      set(latest ${t})
      set(latest_file ${f})
    endif()
  endforeach()
  set(${out} ${latest} PARENT_SCOPE)
  set(${out}_FILE "${latest_file}" PARENT_SCOPE)
endfunction()

function(dist_is_current out)
  newest(source FOLDERS ${SOURCE_DIR}/kelmiro ${SOURCE_DIR}/common ${SOURCE_DIR}/cmake
                FILES ${SOURCE_DIR}/CMakeLists.txt)
  newest(built FOLDERS ${DIST} FILES ${stamp})
  if(source GREATER built)
    set(${out} FALSE PARENT_SCOPE)
    set(newer_source "${source_FILE}" PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

dist_is_current(current)
if(current)
  return()
endif()
if(NOT EXISTS ${build_dir}/CMakeCache.txt)
  message(FATAL_ERROR "The browser build in ${DIST} is older than ${newer_source}: rebuild it "
                      "(./dev web, or cmake --build of its folder) or point KELMIRO_WEB_DIST at a current one")
endif()

message(STATUS "The browser build is older than ${newer_source}: rebuilding ${build_dir}")
# As ./dev's web_env: Emscripten's tools find their Node modules there on Debian, and a
# cache that ./dev moved into the build folder is used again.
if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
  set(ENV{NODE_PATH} "/usr/share/nodejs:$ENV{NODE_PATH}")
else()
  set(ENV{NODE_PATH} "/usr/share/nodejs")
endif()
if(NOT DEFINED ENV{EM_CACHE} AND IS_DIRECTORY ${build_dir}/.emcache)
  set(ENV{EM_CACHE} ${build_dir}/.emcache)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${build_dir} RESULT_VARIABLE built)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "Rebuilding the browser build in ${build_dir} failed")
endif()
file(TOUCH ${stamp})
