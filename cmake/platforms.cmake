# The platforms this tree builds for, and what each brings, service by service. This is
# the one place that says which source of a platform-dependent service a build compiles;
# the folders take KELMIRO_<SERVICE>_SOURCES and KELMIRO_<SERVICE>_LIBS from here.
if(KELMIRO_WEB)
  set(KELMIRO_PLATFORM web)
elseif(WIN32)
  set(KELMIRO_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(KELMIRO_PLATFORM linux)
else()
  message(FATAL_ERROR "Kelmiro builds for Linux, Windows (MinGW-w64) and the browser (Emscripten), "
                      "not for ${CMAKE_SYSTEM_NAME}: a new platform adds its column to cmake/platforms.cmake")
endif()

if(NOT KELMIRO_WEB)
  find_package(Threads REQUIRED)
endif()

# kelmiro_service(NAME linux ... windows ... web ...): each platform's sources (from the
# project's root), then LIBS and the libraries they link; "none" where the service does
# not exist on that platform (its library is then not built there).
function(kelmiro_service name)
  cmake_parse_arguments(PARSE_ARGV 1 S "" "" "linux;windows;web")
  foreach(platform linux windows web)
    if(NOT S_${platform})
      message(FATAL_ERROR "cmake/platforms.cmake: the service ${name} names nothing for ${platform}")
    endif()
  endforeach()
  set(sources)
  set(libs)
  set(into sources)
  foreach(item IN LISTS S_${KELMIRO_PLATFORM})
    if(item STREQUAL "LIBS")
      set(into libs)
    elseif(NOT item STREQUAL "none")
      if(into STREQUAL "sources")
        list(APPEND sources ${PROJECT_SOURCE_DIR}/${item})
      else()
        list(APPEND libs ${item})
      endif()
    endif()
  endforeach()
  string(TOUPPER ${name} upper)
  set(KELMIRO_${upper}_SOURCES ${sources} PARENT_SCOPE)
  set(KELMIRO_${upper}_LIBS ${libs} PARENT_SCOPE)
endfunction()

# Where an installed copy finds its files and where the player's files go. FOLDERID_*
# lives in uuid, which a program without SDL gets from nowhere else.
kelmiro_service(install_layout
  linux   common/system/install_layout.cpp common/system/install_layout_linux.cpp
  windows common/system/install_layout_windows.cpp LIBS shell32 ole32 uuid
  web     common/system/install_layout.cpp common/system/install_layout_web.cpp)

# A desktop program's standard output and error; the page has no console of its own.
kelmiro_service(console
  linux   common/system/console_posix.cpp
  windows common/system/console_windows.cpp LIBS kel_text
  web     none)

# The local wall clock with its offset, for the rows' times.
kelmiro_service(local_time
  linux   common/system/local_time_posix.cpp
  windows common/system/local_time_windows.cpp
  web     common/system/local_time_posix.cpp)

# The file calls under every file the game keeps: Emscripten's file system is POSIX.
kelmiro_service(durable_file
  linux   common/files/durable_file_posix.cpp
  windows common/files/durable_file_windows.cpp
  web     common/files/durable_file_posix.cpp)

# Reading aloud with the system's Korean voice. libspeechd is opened at run time
# (dlopen), not linked: the game starts and plays where speech-dispatcher is not
# installed, and the package does not require it.
kelmiro_service(speech
  linux   common/speech/speech_worker.cpp common/speech/speech_speechd.cpp LIBS Threads::Threads ${CMAKE_DL_LIBS}
  windows common/speech/speech_worker.cpp common/speech/speech_sapi.cpp LIBS Threads::Threads ole32 sapi uuid
  web     common/speech/speech_web_speech.cpp)

# The installed font families, found by name (the browser's fonts are the page's).
kelmiro_service(installed_fonts
  linux   common/media/sdl/installed_fonts_fontconfig.cpp
  windows common/media/sdl/installed_fonts_windows.cpp
  web     none)

# The platform's name, its start-up environment and its pointer positions.
kelmiro_service(platform_utils
  linux   kelmiro/platform_utils_linux.cpp
  windows kelmiro/platform_utils_windows.cpp
  web     kelmiro/platform_utils_web.cpp)

# The centre database's password for the account that pushes: libpq's own ~/.pgpass on
# Linux, DPAPI on Windows; the page never connects to the centre itself.
kelmiro_service(credentials
  linux   common/system/credentials_linux.cpp
  windows common/system/credentials_windows.cpp LIBS crypt32 bcrypt
  web     none)
