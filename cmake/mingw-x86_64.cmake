# 64-bit Windows: the same sources as the shipped module, with the tests
# run under wine64 (this machine cannot run 32-bit code). The prefix Wine
# keeps its files in lives in the build folder, not in the home folder.
set(ORVAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
find_program(ORVAN_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ORVAN_WINE64 wine64)
if(ORVAN_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= ${ORVAN_WINE64})
endif()
