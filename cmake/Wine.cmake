# Wine for a Windows build: every setting with which its programs run here, the commands that run
# them (the folder wine/), and what its tests need of them. The root CMakeLists.txt includes it.
#
#   CMAKE_CROSSCOMPILING_EMULATOR  runs a test program: on the build folder's virtual display, in
#                                  the build's Wine prefix
#   KELMIRA_TEST_WINE              wine/run with the tests' settings in the build's prefix
#   KELMIRA_WINE                   the same in the prefix that the caller names in WINEPREFIX
#   KELMIRA_PLAIN_WINE             Wine as a user runs it, without wine/run: in the prefix that the
#                                  caller names in WINEPREFIX, made on first use
#   KELMIRA_WINE_CLEAN_UP          wine/clean-up: ends what a prefix or a folder runs, removes what
#                                  that leaves (the installer's test, and any other with a prefix
#                                  of its own, ends with it)
#   KELMIRA_WINEARCH               the architecture's name for Wine (win32, win64) and for the
#   KELMIRA_ARCHITECTURE           release (x86, x64)
#   KELMIRA_SUITE_LEFT_OUT         why this build's tests cannot run here; empty where they can
#   KELMIRA_WINE_FIXTURE           the fixture of every test that runs a Windows program
#   kelmira_wine_command()         a command with Wine's settings, in a prefix of its own
#   kelmira_wine_fixtures()        the fixtures, or the one test that says why the suite is left out
#   kelmira_wine_test()            a test that is not a GoogleTest program but needs Wine
set(KELMIRA_WINE_FOLDER ${PROJECT_SOURCE_DIR}/wine)
include(${CMAKE_CURRENT_LIST_DIR}/Kernel32Bit.cmake)

# Each prefix is made and used with the loader of its own architecture, never with the `wine`
# wrapper, which prefers the 32-bit one: a 32-bit build's in a 32-bit prefix.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(KELMIRA_WINEARCH win32)
    set(KELMIRA_ARCHITECTURE x86)
    set(KELMIRA_WINE_LOADER /usr/lib/wine/wine)
else()
    set(KELMIRA_WINEARCH win64)
    set(KELMIRA_ARCHITECTURE x64)
    set(KELMIRA_WINE_LOADER /usr/lib/wine/wine64)
endif()

# What every Windows program here runs with, wine/run's and plain Wine's alike.
set(KELMIRA_WINE_SETTINGS
    WINEARCH=${KELMIRA_WINEARCH}
    # Wine's error messages stay on: when Wine cannot start a program, or ends it, they are all
    # that tells why. Its fixme messages, about what Wine leaves unimplemented, stay off.
    WINEDEBUG=fixme-all
    # No prompts to download Wine's .NET and HTML engines, which nothing here uses.
    WINEDLLOVERRIDES=mscoree,mshtml=)
# Wine's own language, Japanese (no glibc locale needs to be generated for Wine): the tests
# compare the system's texts that Wine gives in it. Only Wine is given it, as LANG and as LC_ALL
# (which Wine reads first, and a user may have set); the Linux commands around it speak the
# user's.
set(KELMIRA_WINE_LOCALE ja_JP.UTF-8)
# Debian's Wine has no preloader, so Wine reserves the addresses that Windows programs find at
# fixed places (such as the shared user data page at 0x7FFE0000) only after the C library has
# made its heap. The kernel starts a 64-bit program's heap at a random place up to 1 GiB above
# the program's end, for the loader just above 0x7D000000: about one start in 8,000 the heap
# covers that page, and Wine ends at once with status 1 ("failed to map the shared user data").
# (A 32-bit program's heap starts at most 32 MiB above its end, too little to matter.)
# Without address randomization the heap starts right after the loader, far below: every command
# here that starts Wine runs without it, and so does all that it starts.
set(KELMIRA_UNRANDOMIZED setarch --addr-no-randomize)

# kelmira_wine_command(out_var [PREFIX folder] [MANAGED] command...)
# `command` (wine/run, wine/server, or a script that runs them) with Wine's settings, in the prefix
# `folder`, or in the caller's WINEPREFIX without one. The prefix's windows go to no window
# manager, as suits the tests' virtual display, unless MANAGED.
function(kelmira_wine_command out_var)
    cmake_parse_arguments(PARSE_ARGV 1 arg "MANAGED" "PREFIX" "")
    set(prefix)
    if(arg_PREFIX)
        set(prefix WINEPREFIX=${arg_PREFIX})
    endif()
    set(unmanaged KELMIRA_UNMANAGED_WINDOWS=1)
    if(arg_MANAGED)
        set(unmanaged KELMIRA_UNMANAGED_WINDOWS=0)
    endif()
    set(${out_var} env ${prefix} ${KELMIRA_WINE_SETTINGS} KELMIRA_WINE_LOCALE=${KELMIRA_WINE_LOCALE}
        KELMIRA_WINE_LOADER=${KELMIRA_WINE_LOADER} ${unmanaged} ${KELMIRA_UNRANDOMIZED}
        ${arg_UNPARSED_ARGUMENTS} PARENT_SCOPE)
endfunction()

# Tests run through Wine, each build folder in a Wine prefix of its own and on a virtual display
# of its own without a window manager, both of which its tests start and end (the fixtures below).
set(KELMIRA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
kelmira_wine_command(KELMIRA_TEST_WINE PREFIX ${KELMIRA_WINEPREFIX} ${KELMIRA_WINE_FOLDER}/run)
kelmira_wine_command(KELMIRA_WINE ${KELMIRA_WINE_FOLDER}/run)
set(KELMIRA_ON_TEST_DISPLAY ${KELMIRA_WINE_FOLDER}/display run ${CMAKE_BINARY_DIR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${KELMIRA_ON_TEST_DISPLAY} ${KELMIRA_TEST_WINE})
set(KELMIRA_PLAIN_WINE env ${KELMIRA_WINE_SETTINGS} LANG=${KELMIRA_WINE_LOCALE}
                       LC_ALL=${KELMIRA_WINE_LOCALE} ${KELMIRA_UNRANDOMIZED} ${KELMIRA_WINE_LOADER})
set(KELMIRA_WINE_CLEAN_UP ${KELMIRA_WINE_FOLDER}/clean-up)
set(KELMIRA_WINE_FIXTURE kelmira_wine)

# A 32-bit build's tests need 32-bit Wine, which a kernel that runs no 32-bit programs cannot run.
# Their programs are built all the same; in place of their cases, one test says why they are left
# out, and is reported as skipped (kelmira_wine_fixtures).
set(KELMIRA_SUITE_LEFT_OUT "")
if(KELMIRA_WINEARCH STREQUAL "win32")
    kelmira_refusal_of_32bit_programs(KELMIRA_SUITE_LEFT_OUT)
endif()

# kelmira_wine_fixtures()
# Every test that runs a Windows program needs the fixture kelmira_wine: the prefix's lasting Wine
# server, which needs the build folder's virtual display. Setup tests start both once the cases
# are listed; cleanup tests end them, the server first, however the tests went, and fail if either
# is still running. The target wine-prefix makes the tests' prefix, which takes some seconds: the
# test bed builds it beside the rest, so that the suite finds it made; without it, the suite makes
# the prefix itself when it first lists a test program's cases. Where the suite is left out, the
# one test that says why stands in its place.
function(kelmira_wine_fixtures)
    if(KELMIRA_SUITE_LEFT_OUT)
        message(STATUS "The tests of this build are left out: ${KELMIRA_SUITE_LEFT_OUT}")
        add_test(NAME ${KELMIRA_LEFT_OUT_TEST}
                 COMMAND ${CMAKE_COMMAND} -E echo "Left out: ${KELMIRA_SUITE_LEFT_OUT}")
        set_tests_properties(${KELMIRA_LEFT_OUT_TEST} PROPERTIES
                             SKIP_REGULAR_EXPRESSION "^Left out: ")
        add_custom_target(wine-prefix)
        return()
    endif()
    add_test(NAME VirtualDisplay.Start
             COMMAND ${KELMIRA_WINE_FOLDER}/display start ${CMAKE_BINARY_DIR})
    add_test(NAME VirtualDisplay.Stop
             COMMAND ${KELMIRA_WINE_FOLDER}/display stop ${CMAKE_BINARY_DIR})
    # The server's first processes (what starting the prefix starts, and later the desktop's) use
    # the display that they were started on.
    kelmira_wine_command(wine_server PREFIX ${KELMIRA_WINEPREFIX} ${KELMIRA_WINE_FOLDER}/server)
    add_test(NAME WineServer.Start COMMAND ${KELMIRA_ON_TEST_DISPLAY} ${wine_server} start)
    add_test(NAME WineServer.Stop COMMAND ${KELMIRA_ON_TEST_DISPLAY} ${wine_server} stop)
    add_custom_target(wine-prefix COMMAND ${KELMIRA_TEST_WINE} cmd /c exit 0 VERBATIM)

    set_tests_properties(VirtualDisplay.Start PROPERTIES FIXTURES_SETUP kelmira_display)
    set_tests_properties(VirtualDisplay.Stop PROPERTIES FIXTURES_CLEANUP kelmira_display)
    set_tests_properties(WineServer.Start PROPERTIES FIXTURES_SETUP ${KELMIRA_WINE_FIXTURE}
                         FIXTURES_REQUIRED kelmira_display)
    set_tests_properties(WineServer.Stop PROPERTIES FIXTURES_CLEANUP ${KELMIRA_WINE_FIXTURE}
                         FIXTURES_REQUIRED kelmira_display)
endfunction()

# kelmira_wine_test(NAME name [LABELS label...] COMMAND command...)
# A test that is not a GoogleTest program but needs Wine or the build folder's virtual display,
# such as a script that runs ${KELMIRA_WINE} or ${KELMIRA_PLAIN_WINE} in prefixes of its own. It
# runs on the display (DISPLAY set) with the fixture kelmira_wine, carries the label wine (and
# LABELS), and is left out with the suite where this build's tests cannot run here. Its
# environment names the build folder in KELMIRA_WINE_TEMPORARY: there wine_temporary_folder
# (wine/lib.bash) makes its temporary prefixes, which it ends with wine_clean_up --remove (or
# ${KELMIRA_WINE_CLEAN_UP} --remove), and where the clean-up of an interrupted run finds them.
# For example, a test that installs the setup program in a fresh prefix with plain Wine:
#   kelmira_wine_test(NAME Installer.InstallsInAFreshPrefix LABELS package
#       COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/installer_test ${KELMIRA_PLAIN_WINE})
function(kelmira_wine_test)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME" "LABELS;COMMAND")
    if(KELMIRA_SUITE_LEFT_OUT)
        return()
    endif()
    add_test(NAME ${arg_NAME} COMMAND ${KELMIRA_ON_TEST_DISPLAY} ${arg_COMMAND})
    set(labels wine ${arg_LABELS})
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED ${KELMIRA_WINE_FIXTURE}
                         LABELS "${labels}"
                         ENVIRONMENT KELMIRA_WINE_TEMPORARY=${CMAKE_BINARY_DIR})
endfunction()
