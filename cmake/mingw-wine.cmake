# Included by the MinGW-w64 toolchain files after CMAKE_SYSTEM_PROCESSOR:
# the emulator that runs the test programs (and lists their tests) under
# wine, through cmake/wine_run.py, which ends a program that prints its
# results and then does not exit. The prefix Wine keeps its files in lives in
# the build folder, not in the home folder. (Kept out of the toolchain files,
# which key the cache of cross-built dependencies: how tests are run does not
# change those builds.)
#
# x86-64 runs under the installed wine64. i686 runs under 32-bit wine:
# ORVAN_WINE32 is its loader, unpacked from Debian's packages by
# scripts/build-windows.sh (orvan_wine32_setup), and served by the installed
# 64-bit wine server, which serves 32-bit processes too.
# Debian's python3 first: a user's own interpreter (or its shim) may be
# slower to start, or missing from CI's environment.
find_program(ORVAN_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(ORVAN_PYTHON3 python3)
set(orvan_wine_common WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  find_program(ORVAN_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ORVAN_WINE64 wine64)
  if(ORVAN_WINE64)
    set(CMAKE_CROSSCOMPILING_EMULATOR env ${orvan_wine_common}
        ${ORVAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/wine_run.py ${ORVAN_WINE64})
  endif()
elseif(ORVAN_WINE32)
  find_program(ORVAN_WINESERVER64 wineserver64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(ORVAN_WINESERVER64 wineserver64)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEARCH=win32 WINESERVER=${ORVAN_WINESERVER64} ${orvan_wine_common}
      ${ORVAN_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/wine_run.py ${ORVAN_WINE32})
endif()
