# SDL2, SDL2_ttf and SDL2_image as cross-built for Windows (packaging/windows/cross_build.sh),
# found through their CMake configurations below KELMIRO_WINDOWS_PREFIX.
# SDL2_image's configuration asks for PNG even with its built-in PNG decoder: an empty
# stand-in satisfies it.
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG INTERFACE IMPORTED)
endif()
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
add_library(PkgConfig::KEL_SDL INTERFACE IMPORTED)
target_link_libraries(PkgConfig::KEL_SDL INTERFACE SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_image::SDL2_image)
# Our code has its own main; SDL must not rename it.
target_compile_definitions(PkgConfig::KEL_SDL INTERFACE SDL_MAIN_HANDLED)
