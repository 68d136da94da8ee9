# Writes OUT, a C++ file that holds the report view's files (TEMPLATE, STYLE, and RULES
# then SCRIPT as the one script) as text, so that the report program writes a
# self-contained page without looking for them.
# Run as: cmake -DTEMPLATE=... -DSTYLE=... -DRULES=... -DSCRIPT=... -DOUT=... -P embed_view.cmake
cmake_minimum_required(VERSION 3.20)
set(content "// Made by kelmiro/report/embed_view.cmake from the report view's files.\n")
string(APPEND content "#include \"report_html.hpp\"\n\nnamespace kelmiro::report_view {\n")
foreach(name TEMPLATE STYLE SCRIPT)
  file(READ ${${name}} text)
  if(name STREQUAL "SCRIPT")
    file(READ ${RULES} rules)
    set(text "${rules}${text}")
  endif()
  string(FIND "${text}" ")kelmiro_view\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${${name}} holds the text that ends the embedded string")
  endif()
  string(APPEND content "const std::string_view ${name} = R\"kelmiro_view(${text})kelmiro_view\";\n")
endforeach()
string(APPEND content "}  // namespace kelmiro::report_view\n")
# Written only when it changes, so that an unchanged view rebuilds nothing.
set(old "")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL content)
  file(WRITE ${OUT} "${content}")
endif()
