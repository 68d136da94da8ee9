# Game content: settings, texts, question generator.
add_library(kel_content STATIC
  kelmiro/constants.cpp
  kelmiro/language.cpp)
target_link_libraries(kel_content PUBLIC kel_base)
