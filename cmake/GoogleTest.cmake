# GoogleTest from Debian's sources, compiled for the target, and kelmira_test, which makes a test
# program of it: for the Windows builds and for the native core tests (tests/native) alike.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest is a tool of the tests, not under test: compiled for a short build, with little
# optimisation and no debugging information. Its one large source is the longest step of every
# build.
if(NOT MSVC)
    target_compile_options(gtest PRIVATE -O1 -g0)
endif()
include(GoogleTest)

# kelmira_test(name [STARTS_PROGRAM] sources...)
# On Windows each case of a test program runs in a process of its own (through Wine when cross
# built), its cases found by listing them before the tests run, each needing the Wine server and
# display that the fixture kelmira_wine stands for (cmake/Wine.cmake); the program's main is
# kelmira_test_main (tests/support), which ends only once its threads have. Programs marked
# STARTS_PROGRAM start a copy of WndKelmira.exe: the programs of one folder start the same copy
# (tests/e2e the built one, tests/shell/scripted the one beside the stand-in library), whose
# single-instance guard refuses a second start of that copy only. Their cases run one at a time
# for each folder, and first, since they take the longest together. Natively the program, with
# gtest_main, is one test, run whole.
function(kelmira_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "STARTS_PROGRAM" "" "")
    add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PRIVATE kelmira_strict_warnings)
    if(NOT WIN32)
        target_link_libraries(${name} PRIVATE gtest gtest_main)
        add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES LABELS native)
        return()
    endif()
    target_link_libraries(${name} PRIVATE gtest kelmira_test_main)
    # A build whose tests cannot run here (cmake/Wine.cmake) lists no cases.
    if(KELMIRA_SUITE_LEFT_OUT)
        return()
    endif()
    set(one_copy_at_a_time)
    if(arg_STARTS_PROGRAM)
        file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
        set(one_copy_at_a_time RESOURCE_LOCK WndKelmira:${folder} COST 1000)
    endif()
    # Under Wine a program that dies while it handles an exception can still end with status 0,
    # after GoogleTest has said that its case failed: the case fails on those words too.
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
                         PROPERTIES FIXTURES_REQUIRED ${KELMIRA_WINE_FIXTURE} ${one_copy_at_a_time}
                                    FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()
