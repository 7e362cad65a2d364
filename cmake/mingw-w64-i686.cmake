# Cross-compiles for Windows x86 (i686), the program's architecture: the RealPlayer engine, its
# codecs and QuickTime are 32-bit libraries.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
# SSE2 is the floor, as on x86-64: the pixel converters' SSE2 code builds, and floating point
# rounds in SSE registers as there, not in the x87's wider ones.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
