# Read by CPack for each generator: the names of the two Windows packages, and the zip's
# one folder that holds everything (the installer has no such folder).
if(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_PACKAGE_FILE_NAME "kelmiro-${CPACK_PACKAGE_VERSION}-win64")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
elseif(CPACK_GENERATOR STREQUAL "NSIS")
  set(CPACK_PACKAGE_FILE_NAME "kelmiro-${CPACK_PACKAGE_VERSION}-setup")
endif()
