# Drawing helpers and keyboard focus shared by the games of the family.
add_library(kel_drawing STATIC
  common/senior_helpers.cpp
  common/keyboard_nav.cpp)
target_link_libraries(kel_drawing PUBLIC kel_media kel_text)

kelmiro_test(test_keyboard_nav SOURCES tests/test_keyboard_nav.cpp LIBS kel_drawing)
kelmiro_test(test_senior_helpers SOURCES tests/test_senior_helpers.cpp LIBS kel_drawing kel_sdl_backend)
