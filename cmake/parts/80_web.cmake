# The browser build: the canvas backend, the web program with our host page in
# build-web/dist, and (in the native build) the browser tests run against that dist.

# Portable pieces of the web backend, built and unit-tested natively as well.
find_path(KELMIRO_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH
  DOC "Folder of stb_image.h (Debian package libstb-dev)")
add_library(kel_web_core STATIC
  common/media/web/dom_input.cpp
  common/media/web/frame_pacer.cpp
  common/media/web/image_file.cpp)
target_link_libraries(kel_web_core PUBLIC kel_media)
# Only the decoder's own file sees the folder: the browser build must not pick up
# anything else of the host's /usr/include.
set_source_files_properties(common/media/web/image_file.cpp PROPERTIES
  INCLUDE_DIRECTORIES ${KELMIRO_STB_INCLUDE_DIR})

kelmiro_test(test_web_core SOURCES tests/web/test_frame_pacer.cpp tests/web/test_web_core.cpp LIBS kel_web_core kel_test_support)

if(EMSCRIPTEN)
  # The engine reports failures by exceptions; Emscripten only catches them when asked.
  # WebAssembly's own exceptions, not the JavaScript ones: with those every call that
  # might throw left WebAssembly through an invoke_ trampoline, in every frame.
  target_compile_options(kel_base INTERFACE -fwasm-exceptions)
  target_link_options(kel_base INTERFACE -fwasm-exceptions)
  # Everything the page loads must stay small: code optimised for size across the whole
  # program, and the small allocator. Measured by ./dev bench (gzip of every file the
  # page loads); -O2 would make a frame about half as long and the download 20% larger.
  # Every browser that runs WebAssembly has TextDecoder, so its fallback is left out.
  target_compile_options(kel_base INTERFACE -Oz -flto)
  target_link_options(kel_base INTERFACE -Oz -flto -sMALLOC=emmalloc -sTEXTDECODER=2)

  add_library(kel_web_backend STATIC
    common/media/web/canvas_font.cpp
    common/media/web/canvas_metrics.cpp
    common/media/web/canvas_screen.cpp
    common/media/web/persistent_folder.cpp
    common/media/web/web_backend.cpp)
  target_link_libraries(kel_web_backend PUBLIC kel_web_core)

  set(KELMIRO_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
  set(KELMIRO_PAGE_DIR ${CMAKE_SOURCE_DIR}/kelmiro/web)
  find_program(KELMIRO_NODE node REQUIRED)

  # The game's texts for the page, written by a small program of the game's own code.
  add_executable(kelmiro_page_texts kelmiro/web/page_texts.cpp)
  target_link_libraries(kelmiro_page_texts PRIVATE kel_content kel_overlay)
  target_link_options(kelmiro_page_texts PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1)
  add_custom_command(OUTPUT ${KELMIRO_WEB_DIST}/texts.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KELMIRO_WEB_DIST}
    # Emscripten 3.1.6 loads its wasm file with fetch when Node offers it, which fails for files.
    COMMAND ${KELMIRO_NODE} --no-experimental-fetch $<TARGET_FILE:kelmiro_page_texts> ${KELMIRO_WEB_DIST}/texts.js
    DEPENDS kelmiro_page_texts
    COMMENT "Writing the game's texts for the page")

  # Pictures and fonts under kelmiro/assets go into the program's file system, at the
  # place where the game looks for its resources.
  file(GLOB_RECURSE KELMIRO_ASSET_FILES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/kelmiro/assets/icons/* ${CMAKE_SOURCE_DIR}/kelmiro/assets/fonts/*)
  set(KELMIRO_WEB_OUTPUTS kelmiro.js kelmiro.wasm)

  add_executable(kelmiro_web kelmiro/main.cpp kelmiro/web/web_entry.cpp)
  set_target_properties(kelmiro_web PROPERTIES OUTPUT_NAME kelmiro SUFFIX .js)
  target_link_libraries(kelmiro_web PRIVATE kel_entry kel_engine kel_overlay kel_web_backend)
  target_link_options(kelmiro_web PRIVATE
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1 -lidbfs.js)
  if(KELMIRO_ASSET_FILES)
    target_link_options(kelmiro_web PRIVATE
      "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/kelmiro/assets@${KELMIRO_GAME_DIR}/assets")
    set_property(TARGET kelmiro_web APPEND PROPERTY LINK_DEPENDS ${KELMIRO_ASSET_FILES})
    list(APPEND KELMIRO_WEB_OUTPUTS kelmiro.data)
  endif()

  # dist/: our page beside the program, ready to be served as it is.
  set(KELMIRO_PAGE_FILES index.html style.css app.js sw.js manifest.webmanifest icon.svg)
  set(KELMIRO_DIST_FILES ${KELMIRO_WEB_DIST}/texts.js)
  set(KELMIRO_DIST_COMMANDS)
  foreach(f IN LISTS KELMIRO_PAGE_FILES)
    list(APPEND KELMIRO_DIST_FILES ${KELMIRO_WEB_DIST}/${f})
    add_custom_command(OUTPUT ${KELMIRO_WEB_DIST}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KELMIRO_PAGE_DIR}/${f} ${KELMIRO_WEB_DIST}/${f}
      DEPENDS ${KELMIRO_PAGE_DIR}/${f})
  endforeach()
  foreach(f IN LISTS KELMIRO_WEB_OUTPUTS)
    list(APPEND KELMIRO_DIST_COMMANDS
      COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:kelmiro_web>/${f} ${KELMIRO_WEB_DIST}/${f})
  endforeach()
  # For the browser tests: a page of its own that drives the backend's real parts,
  # with a real font file and a file that is no font in its file system.
  find_file(KELMIRO_PROBE_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_CMAKE_FIND_ROOT_PATH
    DOC "A TrueType font the browser accepts (Debian package fonts-dejavu-core)")
  if(KELMIRO_PROBE_FONT)
    set(KELMIRO_PROBE_DIR ${CMAKE_BINARY_DIR}/backend-probe)
    add_executable(kelmiro_backend_probe tests/web/backend_probe.cpp)
    target_link_libraries(kelmiro_backend_probe PRIVATE kel_web_backend kel_overlay)
    set_target_properties(kelmiro_backend_probe PROPERTIES
      OUTPUT_NAME backend_probe SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${KELMIRO_PROBE_DIR})
    target_link_options(kelmiro_backend_probe PRIVATE
      -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sFORCE_FILESYSTEM=1
      "SHELL:--embed-file ${KELMIRO_PROBE_FONT}@/fonts/DejaVuSans.ttf"
      "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/tests/web/backend_probe.cpp@/fonts/not-a-font.ttf")
    set_property(TARGET kelmiro_backend_probe APPEND PROPERTY LINK_DEPENDS ${KELMIRO_PROBE_FONT})
    add_custom_command(OUTPUT ${KELMIRO_PROBE_DIR}/index.html
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/tests/web/backend_probe.html
              ${KELMIRO_PROBE_DIR}/index.html
      DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/backend_probe.html)
    add_custom_target(backend_probe_page ALL DEPENDS kelmiro_backend_probe ${KELMIRO_PROBE_DIR}/index.html)
  else()
    message(WARNING "No DejaVuSans.ttf: the browser tests of the backend cannot run (install fonts-dejavu-core)")
  endif()

  add_custom_target(web_dist ALL
    ${KELMIRO_DIST_COMMANDS}
    DEPENDS kelmiro_web ${KELMIRO_DIST_FILES}
    COMMENT "Assembling the web build in ${KELMIRO_WEB_DIST}")
endif()

# kelmiro_browser_test(NAME FILE [ENV...]): one browser test file run by CTest against
# build-web/dist; without a web build it reports itself skipped.
find_program(KELMIRO_NODE node)
function(kelmiro_browser_test name test_file)
  if(NOT KELMIRO_NODE)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND ${KELMIRO_NODE} ${CMAKE_SOURCE_DIR}/tests/web/run.mjs ${test_file}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/web)
  list(JOIN ARGN ";" extra)
  set(environment "KELMIRO_WEB_DIST=${CMAKE_SOURCE_DIR}/build-web/dist;KELMIRO_WEB_ARTIFACTS=${CMAKE_BINARY_DIR}/browser-test-output")
  if(extra)
    string(APPEND environment ";${extra}")
  endif()
  set_tests_properties(${name} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 300
    # Timing checks (a feedback lasts a second) want the machine to themselves.
    RESOURCE_LOCK browser
    ENVIRONMENT "${environment}")
endfunction()

# The native build runs every file of tests/web as a test of its own.
if(NOT EMSCRIPTEN AND NOT WIN32)
  file(GLOB KELMIRO_BROWSER_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/*.test.mjs)
  foreach(test_file IN LISTS KELMIRO_BROWSER_TESTS)
    get_filename_component(test_name ${test_file} NAME_WE)
    kelmiro_browser_test(browser_${test_name} ${test_file})
  endforeach()
endif()
