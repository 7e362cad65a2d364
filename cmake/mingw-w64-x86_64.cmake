# Cross-compiles for Windows x86-64: a build choice (TIDELARK_ARCH=x86_64 in the scripts), not the
# program's architecture, since a 64-bit process cannot load the 32-bit RealPlayer and QuickTime.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
