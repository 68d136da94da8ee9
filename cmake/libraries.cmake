# The desktop libraries, found here at the top so that every folder sees the same
# imported target PkgConfig::KEL_SDL (SDL2, SDL2_ttf, SDL2_image, and fontconfig on
# Linux). The browser build uses none of them. On Windows also libpq, for the report
# program's centre database.
if(WIN32)
  # The libraries cross-built for Windows, under the same target name as pkg-config's.
  include(${CMAKE_CURRENT_LIST_DIR}/windows/sdl_libraries.cmake)
  include(${CMAKE_CURRENT_LIST_DIR}/windows/libpq.cmake)
elseif(NOT KELMIRO_WEB)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KEL_SDL REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image fontconfig)
endif()
