# The project-owned media types and the in-memory screen: no platform headers.
add_library(kel_media STATIC
  common/media/image.cpp
  common/media/pixel_screen.cpp
  common/media/frame_record.cpp
  common/media/damage_screen.cpp)
target_link_libraries(kel_media PUBLIC kel_base)
# The white layer and the blits walk every pixel of a frame; GCC's -O2 cost model
# would leave those loops scalar, and without unrolling every four pixels of a fill
# cost a loop test of their own.
target_compile_options(kel_media PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fvect-cost-model=dynamic -funroll-loops>)

add_library(kel_text STATIC common/utf8.cpp)
target_link_libraries(kel_text PUBLIC kel_base)

kelmiro_test(test_pixel_screen SOURCES tests/test_pixel_screen.cpp LIBS kel_media)
kelmiro_test(test_damage_screen SOURCES tests/test_damage_screen.cpp LIBS kel_media)
