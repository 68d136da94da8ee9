# The desktop backend on SDL2 (desktop build only) and platform_utils (both builds).
if(WIN32)
  # The libraries cross-built for Windows, under the same target name as pkg-config's.
  include(${CMAKE_SOURCE_DIR}/cmake/windows/sdl_libraries.cmake)
  set(KELMIRO_INSTALLED_FONTS common/media/sdl/installed_fonts_windows.cpp)
elseif(NOT KELMIRO_WEB)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(KEL_SDL REQUIRED IMPORTED_TARGET sdl2 SDL2_ttf SDL2_image fontconfig)
  set(KELMIRO_INSTALLED_FONTS common/media/sdl/installed_fonts.cpp)
endif()

if(NOT KELMIRO_WEB)

  # The built-in default font must show Korean; it is copied into the program at build time.
  set(KELMIRO_BUILTIN_FONT /usr/share/fonts/truetype/nanum/NanumGothic.ttf
      CACHE FILEPATH "TrueType font with Hangul compiled into the program as its default font")
  if(NOT EXISTS ${KELMIRO_BUILTIN_FONT})
    message(FATAL_ERROR "Built-in font ${KELMIRO_BUILTIN_FONT} not found: install the Debian package "
                        "fonts-nanum or set KELMIRO_BUILTIN_FONT to another Korean TrueType font")
  endif()
  set(KELMIRO_BUILTIN_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/builtin_font_data.cpp)
  configure_file(common/media/sdl/builtin_font_data.cpp.in ${KELMIRO_BUILTIN_FONT_SOURCE} @ONLY)
  # The assembler reads the font itself, so a changed font file must rebuild the object.
  set_source_files_properties(${KELMIRO_BUILTIN_FONT_SOURCE} PROPERTIES OBJECT_DEPENDS ${KELMIRO_BUILTIN_FONT})

  add_library(kel_sdl_backend STATIC
    common/media/sdl/frame_pacer.cpp
    common/media/sdl/family_key.cpp
    ${KELMIRO_INSTALLED_FONTS}
    common/media/sdl/sdl_backend.cpp
    common/media/sdl/sdl_events.cpp
    common/media/sdl/sdl_font.cpp
    common/media/sdl/sdl_screen.cpp
    common/media/sdl/surface_image.cpp
    ${KELMIRO_BUILTIN_FONT_SOURCE})
  target_link_libraries(kel_sdl_backend PUBLIC kel_base kel_media PkgConfig::KEL_SDL)
endif()

add_library(kel_platform_utils STATIC kelmiro/platform_utils.cpp)
target_link_libraries(kel_platform_utils PUBLIC kel_base kel_install_layout)
target_compile_definitions(kel_platform_utils PRIVATE KELMIRO_GAME_DIR="${KELMIRO_GAME_DIR}")

kelmiro_test(test_platform_utils SOURCES tests/test_platform_utils.cpp LIBS kel_platform_utils kel_media kel_test_support)
kelmiro_test(test_sdl_backend SOURCES tests/test_sdl_backend.cpp LIBS kel_sdl_backend kel_test_support)
kelmiro_test(test_fonts SOURCES tests/test_fonts.cpp LIBS kel_sdl_backend kel_platform_utils kel_test_support)
