# GoogleTest from Debian's sources, compiled for the target, and kelmira_test, which makes a test
# program of it: for the Windows builds and for the native core tests (tests/native) alike.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# kelmira_test(name [STARTS_PROGRAM] sources...)
# On Windows each case of a test program runs in a process of its own (through Wine when cross
# built), its cases found by listing them before the tests run; the program's main is
# kelmira_test_main (tests/support), which ends only once its threads have. Programs marked
# STARTS_PROGRAM start WndKelmira.exe; their cases run one at a time, since a second running
# copy of the program would be refused. Natively the program, with gtest_main, is run whole by
# its project's command (scripts/test-core).
function(kelmira_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "STARTS_PROGRAM" "" "")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE kelmira_strict_warnings)
    if(NOT WIN32)
        target_link_libraries(${name} PRIVATE gtest gtest_main)
        return()
    endif()
    target_link_libraries(${name} PRIVATE gtest kelmira_test_main)
    set(lock)
    if(arg_STARTS_PROGRAM)
        set(lock PROPERTIES RESOURCE_LOCK WndKelmira)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} ${lock})
endfunction()
