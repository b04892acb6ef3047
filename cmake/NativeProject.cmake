# What the two native projects (tests/native and fuzz) share: the settings of every build of the
# project, and optimised code with debugging information, which the sanitizers' reports need.
# Their presets name the compiler in CXX, which CMake reads once, when it first configures a
# build folder: a compiler named as a cache variable is looked up on PATH at every configure, and
# where it is found in another folder, CMake deletes the cache, and the preset's settings with it.
include(${CMAKE_CURRENT_LIST_DIR}/CompilerSettings.cmake)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
