# The browser page's PNG icons are kept in the sources; they must be what kelmiro_icon
# draws now. Run as: cmake -DICON=<kelmiro_icon> -DPAGE=<kelmiro/web> -DOUT=<folder> -P web_icons.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${ICON} ${OUT} 192 512 RESULT_VARIABLE plain)
execute_process(COMMAND ${ICON} --maskable ${OUT} 192 512 RESULT_VARIABLE maskable)
if(NOT plain EQUAL 0 OR NOT maskable EQUAL 0)
  message(FATAL_ERROR "kelmiro_icon failed")
endif()
foreach(pair "192x192/apps/kelmiro.png=icon-192.png" "512x512/apps/kelmiro.png=icon-512.png"
             "192x192/apps/kelmiro-maskable.png=icon-maskable-192.png"
             "512x512/apps/kelmiro-maskable.png=icon-maskable-512.png")
  string(REPLACE "=" ";" parts ${pair})
  list(GET parts 0 drawn)
  list(GET parts 1 kept)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${drawn} ${PAGE}/${kept} RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(FATAL_ERROR "${PAGE}/${kept} is not what kelmiro_icon draws; copy ${OUT}/${drawn} over it")
  endif()
endforeach()
