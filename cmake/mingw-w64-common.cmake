# What every MinGW-w64 toolchain file shares; MINGW_TRIPLE names the target
# (x86_64-w64-mingw32 or i686-w64-mingw32).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# GNU strip of the target strips libstdc++-6.dll, which llvm-strip cannot.
set(MINGW_STRIP ${MINGW_TRIPLE}-strip)

# Debian's posix-thread GCC runtime (libgcc, libstdc++ and their DLLs), whichever compiler links
# against it.
execute_process(COMMAND ${MINGW_TRIPLE}-gcc-posix -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE libgcc_result)
if(NOT libgcc_result EQUAL 0)
    message(FATAL_ERROR "${MINGW_TRIPLE}-gcc-posix is missing: scripts/install-deps installs it")
endif()
get_filename_component(MINGW_GCC_RUNTIME_DIR ${libgcc} DIRECTORY)
# Where the runtime DLLs that the binaries import are looked for.
set(MINGW_RUNTIME_DIRS ${MINGW_GCC_RUNTIME_DIR} /usr/${MINGW_TRIPLE}/lib)
