# 32-bit Windows, the system the shipped module runs on. Doubles are
# computed in SSE2 registers, so that results round as on x86-64 rather than
# through x87's 80-bit intermediates; the module needs an SSE2 processor.
set(ORVAN_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-wine.cmake)
