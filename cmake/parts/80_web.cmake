# The browser build: the canvas backend, the web program with our host page in
# build-web/dist, and (in the native build) the browser tests run against that dist.

# Portable pieces of the web backend, built and unit-tested natively as well.
add_library(kel_web_core STATIC
  common/media/web/frame_pacer.cpp)
target_link_libraries(kel_web_core PUBLIC kel_media)

kelmiro_test(test_frame_pacer SOURCES tests/web/test_frame_pacer.cpp LIBS kel_web_core)
