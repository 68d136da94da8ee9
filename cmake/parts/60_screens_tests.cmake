# Tests of the screen renderer and of the engine's drawing, on an in-memory screen with real fonts.
if(NOT KELMIRO_WEB)
  kelmiro_test(test_ui SOURCES tests/test_ui.cpp LIBS kel_test_support)
  kelmiro_test(test_draw SOURCES tests/test_draw.cpp LIBS kel_test_support)
  kelmiro_test(test_utf8 SOURCES tests/test_utf8.cpp tests/python_json.cpp LIBS kel_overlay kel_test_support)
endif()
