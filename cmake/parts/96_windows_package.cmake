# The desktop game on Windows, cross-built with mingw-w64 (packaging/windows/cross_build.sh):
# its Windows-only sources, a program that carries its C++ runtime inside, the icon,
# the zip and the NSIS installer; and, in the native build, the test that installs and
# plays that installer under Wine.
if(KELMIRO_WEB)
  return()
endif()

# kelmiro_notices(OUT NAME...): the project's licence, then the notices of what a
# package ships with it (packaging/notices/NAME.txt), as one text file.
function(kelmiro_notices out)
  file(READ ${CMAKE_SOURCE_DIR}/LICENSE text)
  set(text "Kelmiro\n\n${text}")
  foreach(name IN LISTS ARGN)
    file(READ ${CMAKE_SOURCE_DIR}/packaging/notices/${name}.txt notice)
    string(APPEND text "\n\n------------------------------------------------------------------------\n\n${notice}")
  endforeach()
  file(CONFIGURE OUTPUT ${out} CONTENT "${text}" @ONLY)
endfunction()

if(NOT WIN32)
  # The .deb ships the program with the built-in NanumGothic inside; SDL and FreeType
  # come from Debian's own packages with their own notices.
  kelmiro_notices(${CMAKE_BINARY_DIR}/debian-copyright NanumGothic)
  install(FILES ${CMAKE_BINARY_DIR}/debian-copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

  # Windows packages made by ./dev windows into build/packages, installed into a fresh
  # Wine prefix and played there; skipped when there are none (./dev test makes them).
  find_program(KELMIRO_PYTHON3 python3)
  add_test(NAME windows_installed_game
    COMMAND ${KELMIRO_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/windows/test_installed_game.py
            ${CMAKE_BINARY_DIR}/packages/kelmiro-1.0.0-setup.exe ${CMAKE_BINARY_DIR}/packages/kelmiro-1.0.0-win64.zip)
  set_tests_properties(windows_installed_game PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
  return()
endif()

set(KELMIRO_VERSION 1.0.0)
# The helpers of the Linux-only suites use POSIX calls; nothing of the Windows build needs them.
set_target_properties(kel_test_support PROPERTIES EXCLUDE_FROM_ALL ON)
target_sources(kel_session_logger PRIVATE common/session_file_windows.cpp)
# Everything of the C and C++ runtimes is linked in; beside the program go only SDL2,
# SDL2_ttf, SDL2_image and FreeType.
target_link_options(kel_base INTERFACE -static -static-libgcc -static-libstdc++)

# The four libraries beside the programs of the build tree, so that they run there too,
# stripped (CPack strips only the program): SDL2.dll goes from 2.9 to 2.0 MB.
file(GLOB KELMIRO_PREFIX_DLLS ${KELMIRO_WINDOWS_PREFIX}/bin/*.dll)
# At the first configure of a fresh tree the programs' folder does not exist yet.
file(MAKE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
set(KELMIRO_WINDOWS_DLLS)
foreach(dll IN LISTS KELMIRO_PREFIX_DLLS)
  get_filename_component(name ${dll} NAME)
  set(copy ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
  if(NOT EXISTS ${copy} OR ${dll} IS_NEWER_THAN ${copy})
    execute_process(COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${copy} ${dll} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  list(APPEND KELMIRO_WINDOWS_DLLS ${copy})
endforeach()

# The icon, drawn by the same program as on Linux (run under Wine) and packed as .ico.
find_program(KELMIRO_PYTHON3 python3 REQUIRED)
add_executable(kelmiro_icon packaging/icon/make_icon.cpp)
target_link_libraries(kelmiro_icon PRIVATE kel_media PkgConfig::KEL_SDL)
set(KELMIRO_ICON_SIZES 16 32 48 64 128 256)
set(KELMIRO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(KELMIRO_ICO ${CMAKE_BINARY_DIR}/kelmiro.ico)
set(KELMIRO_ICON_PNGS)
foreach(size IN LISTS KELMIRO_ICON_SIZES)
  list(APPEND KELMIRO_ICON_PNGS ${KELMIRO_ICON_DIR}/${size}x${size}/apps/kelmiro.png)
endforeach()
add_custom_command(OUTPUT ${KELMIRO_ICO}
  COMMAND kelmiro_icon ${KELMIRO_ICON_DIR} ${KELMIRO_ICON_SIZES}
  COMMAND ${KELMIRO_PYTHON3} ${CMAKE_SOURCE_DIR}/packaging/windows/make_ico.py ${KELMIRO_ICO} ${KELMIRO_ICON_PNGS}
  DEPENDS kelmiro_icon ${CMAKE_SOURCE_DIR}/packaging/windows/make_ico.py
  COMMENT "Drawing the application icon")
configure_file(packaging/windows/kelmiro.rc.in ${CMAKE_BINARY_DIR}/kelmiro.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/kelmiro.rc PROPERTIES OBJECT_DEPENDS ${KELMIRO_ICO})

# A windowed program: started from Explorer or the Start menu it opens no console;
# from a terminal it writes there (kelmiro/windows_console).
target_sources(kelmiro PRIVATE kelmiro/windows_console.cpp ${CMAKE_BINARY_DIR}/kelmiro.rc)
target_link_options(kelmiro PRIVATE -mwindows)
target_link_libraries(kelmiro PRIVATE kel_text)

# What the Windows code adds, checked under Wine with the other portable suites.
kelmiro_test(test_windows_platform
  SOURCES tests/windows/test_windows_platform.cpp
  LIBS kel_platform_utils kel_sdl_backend kel_session_logger)
if(TARGET test_windows_platform)
  target_compile_definitions(test_windows_platform PRIVATE
    "KELMIRO_TEST_FONT=\"Z:/usr/share/fonts/truetype/nanum/NanumGothic.ttf\"")
endif()

# The package: kelmiro.exe with its libraries, its resources in assets\ beside it (which
# is how the program knows that it runs as an installed copy), and the licences.
install(TARGETS kelmiro RUNTIME DESTINATION .)
install(FILES ${KELMIRO_WINDOWS_DLLS} DESTINATION .)
install(DIRECTORY DESTINATION assets/fonts)
install(DIRECTORY DESTINATION assets/icons)
if(EXISTS ${KELMIRO_GAME_DIR}/assets)
  install(DIRECTORY ${KELMIRO_GAME_DIR}/assets/ DESTINATION assets)
endif()
kelmiro_notices(${CMAKE_BINARY_DIR}/LICENSES.txt SDL2 SDL2_ttf SDL2_image FreeType NanumGothic)
install(FILES ${CMAKE_BINARY_DIR}/LICENSES.txt DESTINATION .)

set(CPACK_GENERATOR "ZIP;NSIS")
set(CPACK_PACKAGE_NAME kelmiro)
set(CPACK_PACKAGE_VERSION ${KELMIRO_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelmiro")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "거스름돈 계산 훈련")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_SOURCE_DIR}/build/packages)
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Kelmiro")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Kelmiro")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/packaging/windows/cpack_file_names.cmake)
# Start menu: the game under its Korean name in a folder of the same name.
set(CPACK_PACKAGE_EXECUTABLES "kelmiro;켈미로")
set(CPACK_NSIS_DISPLAY_NAME "켈미로")
set(CPACK_NSIS_PACKAGE_NAME "켈미로")
set(CPACK_NSIS_INSTALLED_ICON_NAME kelmiro.exe)
set(CPACK_NSIS_MUI_ICON ${KELMIRO_ICO})
set(CPACK_NSIS_MUI_UNIICON ${KELMIRO_ICO})
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_NSIS_MANIFEST_DPI_AWARE ON)
# A 64-bit installer (the default stub is 32-bit), reading this UTF-8 script as such.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_EXECUTABLE_PRE_ARGUMENTS -INPUTCHARSET UTF8)
include(CPack)
