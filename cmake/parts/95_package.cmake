# Installing like other Debian software: where an installed copy finds its files
# (kel_install_layout, both builds), the install rules and the .deb of the desktop game,
# the .tar.gz of the browser build's dist/, and the tests of both packages.
if(WIN32)
  add_library(kel_install_layout STATIC common/install_layout_windows.cpp)
  target_link_libraries(kel_install_layout PUBLIC kel_base shell32 ole32)
else()
  add_library(kel_install_layout STATIC common/install_layout.cpp)
  target_link_libraries(kel_install_layout PUBLIC kel_base)
endif()

kelmiro_test(test_install_layout SOURCES tests/package/test_install_layout.cpp LIBS kel_install_layout kel_test_support)

# The Windows packages: 96_windows_package.cmake.
if(KELMIRO_WEB OR WIN32)
  return()
endif()

set(KELMIRO_VERSION 1.0.0)
# Installing and packing copy what is built (./dev package builds first) rather than
# building the whole tree, tests and tools included, one step at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(GNUInstallDirs)

# The icon is drawn by our own rasteriser at each size a menu asks for.
add_executable(kelmiro_icon packaging/icon/make_icon.cpp)
target_link_libraries(kelmiro_icon PRIVATE kel_media PkgConfig::KEL_SDL)
set(KELMIRO_ICON_SIZES 48 64 128 256)
set(KELMIRO_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
set(KELMIRO_ICON_FILES)
foreach(size IN LISTS KELMIRO_ICON_SIZES)
  list(APPEND KELMIRO_ICON_FILES ${KELMIRO_ICON_DIR}/${size}x${size}/apps/kelmiro.png)
endforeach()
add_custom_command(OUTPUT ${KELMIRO_ICON_FILES}
  COMMAND kelmiro_icon ${KELMIRO_ICON_DIR} ${KELMIRO_ICON_SIZES}
  DEPENDS kelmiro_icon
  COMMENT "Drawing the application icon")
add_custom_target(kelmiro_icons ALL DEPENDS ${KELMIRO_ICON_FILES})

# An installed program finds its resources in ../share/kelmiro from its own real path
# (install_layout); assets/fonts and assets/icons are there even when empty.
set(KELMIRO_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/kelmiro)
install(TARGETS kelmiro kelmiro_report RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY DESTINATION ${KELMIRO_SHARE_DIR}/assets/fonts)
install(DIRECTORY DESTINATION ${KELMIRO_SHARE_DIR}/assets/icons)
if(EXISTS ${KELMIRO_GAME_DIR}/assets)
  install(DIRECTORY ${KELMIRO_GAME_DIR}/assets/ DESTINATION ${KELMIRO_SHARE_DIR}/assets)
endif()
install(FILES packaging/kelmiro.desktop packaging/kelmiro-report.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${KELMIRO_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

execute_process(COMMAND dpkg --print-architecture
  OUTPUT_VARIABLE KELMIRO_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KELMIRO_DEB_ARCH)
  set(KELMIRO_DEB_ARCH amd64)
endif()
set(KELMIRO_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packages)
set(KELMIRO_DEB_FILE kelmiro_${KELMIRO_VERSION}_${KELMIRO_DEB_ARCH}.deb)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelmiro)
set(CPACK_PACKAGE_VERSION ${KELMIRO_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelmiro")
set(CPACK_PACKAGE_CONTACT "Kelmiro maintainers <kelmiro@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mental arithmetic training game for older adults, in Korean")
set(CPACK_PACKAGE_DESCRIPTION "Kelmiro shows one to three shop items with their prices in won and the
money handed over; the player picks the right change among four amounts.
Twenty levels of five questions, played with a mouse, a touch screen or the
keyboard. Every session is appended to a CSV file in the player's data folder,
for caregivers; kelmiro-report shows that file as a page of charts and tables.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${KELMIRO_PACKAGE_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME ${KELMIRO_DEB_FILE})
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELMIRO_DEB_ARCH})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps names the libraries the program links (SDL2, SDL2_ttf, SDL2_image,
# fontconfig, the C and C++ runtimes) with the versions this build needs. The font
# package is the one whose family the game asks fontconfig for (notosanscjkkr).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
include(CPack)

# The browser build's dist/ as a .tar.gz for any static web server: CPack copies the
# folder as it is (`cpack --config CPackWebConfig.cmake`), no install step of its own.
set(KELMIRO_WEB_DIST ${CMAKE_SOURCE_DIR}/build-web/dist CACHE PATH "dist/ folder of the browser build")
set(KELMIRO_WEB_ARCHIVE kelmiro-web-${KELMIRO_VERSION})
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/CPackWebConfig.cmake @ONLY CONTENT [[
set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME kelmiro-web)
set(CPACK_PACKAGE_VERSION @KELMIRO_VERSION@)
set(CPACK_PACKAGE_DESCRIPTION "The browser build of Kelmiro, to be served as it is by any static web server.")
set(CPACK_PACKAGE_FILE_NAME @KELMIRO_WEB_ARCHIVE@)
set(CPACK_PACKAGE_DIRECTORY "@KELMIRO_PACKAGE_DIR@")
set(CPACK_INSTALL_CMAKE_PROJECTS "")
set(CPACK_INSTALLED_DIRECTORIES "@KELMIRO_WEB_DIST@;.")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
]])

# Tests of the packages: the .deb is made first, into a folder of its own so that a
# test run never mixes with ./dev package.
find_program(KELMIRO_PYTHON3 python3)
set(KELMIRO_TEST_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-test)
add_test(NAME package_deb
  COMMAND ${CMAKE_CPACK_COMMAND} -G DEB --config ${CMAKE_BINARY_DIR}/CPackConfig.cmake
          -B ${KELMIRO_TEST_PACKAGE_DIR})
set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP kelmiro_deb TIMEOUT 600)
foreach(check contents installed_game report_program)
  add_test(NAME package_${check}
    COMMAND ${KELMIRO_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package/test_${check}.py
            ${KELMIRO_TEST_PACKAGE_DIR}/${KELMIRO_DEB_FILE})
  set_tests_properties(package_${check} PROPERTIES
    FIXTURES_REQUIRED kelmiro_deb TIMEOUT 180
    ENVIRONMENT "KELMIRO_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endforeach()
add_test(NAME package_web_archive
  COMMAND ${KELMIRO_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/package/test_web_archive.py
          ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}/CPackWebConfig.cmake ${KELMIRO_WEB_DIST} ${KELMIRO_WEB_ARCHIVE})
set_tests_properties(package_web_archive PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
