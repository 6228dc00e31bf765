# Shared by the MinGW-w64 toolchain files: set ORVAN_MINGW_TRIPLE first.
# The -posix compilers give std::thread; everything the toolchain would
# otherwise load from its own DLLs (libgcc, libstdc++, winpthread) and the
# dependencies (zlib, libdeflate, libxml2) are linked in, so that a module or test
# program needs nothing beyond the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ORVAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVAN_MINGW_TRIPLE}-windres)

# Dependencies built for this target (scripts/build-windows.sh puts them in
# ORVAN_WINDOWS_DEPS) come before the toolchain's own folder.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVAN_MINGW_TRIPLE})
if(ORVAN_WINDOWS_DEPS)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${ORVAN_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
