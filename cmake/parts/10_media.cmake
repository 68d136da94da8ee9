# The project-owned media types and the in-memory screen: no platform headers.
add_library(kel_media STATIC
  common/media/image.cpp
  common/media/pixel_screen.cpp)
target_link_libraries(kel_media PUBLIC kel_base)

kelmiro_test(test_pixel_screen SOURCES tests/test_pixel_screen.cpp LIBS kel_media)
