# Writes OUT, a C++ file that holds the report view's files (TEMPLATE, STYLE, and RULES
# then SCRIPT as the one script, with the numbers of CONSTANTS put in by
# view_script.cmake) as text, so that the report program writes a self-contained page
# without looking for them.
# Run as: cmake -DTEMPLATE=... -DSTYLE=... -DRULES=... -DSCRIPT=... -DCONSTANTS=... -DOUT=... -P embed_view.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/view_script.cmake)
set(content "// Made by kelmiro/report/embed_view.cmake from the report view's files.\n")
string(APPEND content "#include \"report_html.hpp\"\n\nnamespace kelmiro::report_view {\n")
file(READ ${TEMPLATE} text_TEMPLATE)
file(READ ${STYLE} text_STYLE)
kelmiro_view_script(${RULES} ${CONSTANTS} rules)
kelmiro_view_script(${SCRIPT} ${CONSTANTS} view)
set(text_SCRIPT "${rules}${view}")
foreach(name TEMPLATE STYLE SCRIPT)
  set(text "${text_${name}}")
  string(FIND "${text}" ")kelmiro_view\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${${name}} holds the text that ends the embedded string")
  endif()
  string(APPEND content "const std::string_view ${name} = R\"kelmiro_view(${text})kelmiro_view\";\n")
endforeach()
string(APPEND content "}  // namespace kelmiro::report_view\n")
kelmiro_write_if_changed(${OUT} "${content}")
