# What the project's three CMake projects compile with: the Windows build (CMakeLists.txt), the
# native core tests (tests/native) and the fuzz targets (fuzz). Included once its languages are
# enabled.
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

if(MSVC)
    add_compile_options(/utf-8 /W4)
else()
    add_compile_options(-Wall -Wextra -finput-charset=UTF-8 -fexec-charset=UTF-8)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/StrictWarnings.cmake)

# The native builds' sanitizers, for compiling and linking: addresses and undefined behaviour,
# any finding of which ends the run, not only a warning on the way.
set(KELMIRA_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all)
