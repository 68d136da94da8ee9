# Game content: settings, texts, question generator.
add_library(kel_content STATIC
  kelmiro/constants.cpp
  kelmiro/language.cpp
  kelmiro/levels.cpp)
target_link_libraries(kel_content PUBLIC kel_base)

kelmiro_test(test_constants SOURCES tests/test_constants.cpp LIBS kel_content)
kelmiro_test(test_language SOURCES tests/test_language.cpp LIBS kel_content)
kelmiro_test(test_levels SOURCES tests/test_levels.cpp LIBS kel_content)
