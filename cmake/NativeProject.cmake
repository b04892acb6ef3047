# What the two native projects (tests/native and fuzz) share: the settings of every build of the
# project, and optimised code with debugging information, which the sanitizers' reports need.
include(${CMAKE_CURRENT_LIST_DIR}/CompilerSettings.cmake)
if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE RelWithDebInfo)
endif()
