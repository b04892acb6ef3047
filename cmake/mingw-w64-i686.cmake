# Cross toolchain: 32-bit Windows binaries from Debian's MinGW-w64 GCC; 32-bit Wine runs them.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-gcc.cmake)
