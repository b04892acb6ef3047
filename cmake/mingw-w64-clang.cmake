# Cross toolchain: 64-bit Windows binaries from clang 14 and lld, against the same MinGW-w64
# headers, import libraries and GCC runtime as the GCC toolchain.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${MINGW_TRIPLE})
# llvm-windres ignores the script's code-page pragma; the project passes the code page itself.
set(CMAKE_RC_COMPILER llvm-windres-14)

# The sysroot keeps the host's /usr/include out. clang does not recognise Debian's "12-posix" GCC
# folder, so libstdc++'s headers and the runtime folder are named here.
set(cxx_headers ${MINGW_GCC_RUNTIME_DIR}/include/c++)
set(CMAKE_C_FLAGS_INIT "--sysroot=/usr/${MINGW_TRIPLE}")
set(CMAKE_CXX_FLAGS_INIT "--sysroot=/usr/${MINGW_TRIPLE} -isystem ${cxx_headers} \
-isystem ${cxx_headers}/${MINGW_TRIPLE} -isystem ${cxx_headers}/backward -pthread")
# lld takes the binaries' time stamp as an option (cmake/Reproducible.cmake), not from its
# environment as GNU ld does.
set(MINGW_LINKER lld)
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld-14 -L${MINGW_GCC_RUNTIME_DIR} -pthread")
endforeach()
