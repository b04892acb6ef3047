# The parts of a test bed, as CTest tests: each runs one command through part.py, which keeps its
# output in logs/, says every 5 s how far it is, and shows the whole log of a part that fails.
# The test bed (CMakeLists.txt beside this file) is made of them, and so is the small bed that
# run_test.py builds to check what run.py shows.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH tests_folder)
cmake_path(GET tests_folder PARENT_PATH KELMIRA_REPOSITORY)
# Whether the 32-bit builds' suites can run here, and the test that stands in for one that cannot.
include(${KELMIRA_REPOSITORY}/cmake/Kernel32Bit.cmake)
set(part ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/part.py)
set(logs ${CMAKE_BINARY_DIR}/logs)
file(MAKE_DIRECTORY ${logs})

# The four large builds (core and the three Windows builds) run side by side; each takes a
# quarter of the cores, so that no step waits long for one: the longest, GoogleTest's one large
# source, sets the pace of each build.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
math(EXPR build_jobs "(${cores} + 3) / 4")

# kelmira_part(NAME LABEL FOLDER COMMAND...): the part NAME, run in FOLDER, with one label. Each
# part has a time limit, so that nothing that hangs holds the run.
function(kelmira_part name label folder)
    add_test(NAME ${name} COMMAND ${part} ${name} ${logs}/${name}.log ${ARGN}
             WORKING_DIRECTORY ${folder})
    set_tests_properties(${name} PROPERTIES LABELS ${label} TIMEOUT 1800)
endfunction()

# kelmira_project(NAME FOLDER PRESET [BUILD_TARGETS...]): NAME.configure, NAME.build and
# NAME.test, one after the other, with the presets PRESET of the project in FOLDER.
function(kelmira_project name folder preset)
    set(targets)
    if(ARGN)
        set(targets --target ${ARGN})
    endif()
    kelmira_part(${name}.configure ${name} ${folder} ${CMAKE_COMMAND} --preset ${preset})
    kelmira_part(${name}.build ${name} ${folder}
                 ${CMAKE_COMMAND} --build --preset ${preset} -j ${build_jobs} ${targets})
    kelmira_part(${name}.test ${name} ${folder} ${CMAKE_CTEST_COMMAND} --preset ${preset})
    set_tests_properties(${name}.configure PROPERTIES FIXTURES_SETUP ${name}.configured)
    set_tests_properties(${name}.build PROPERTIES FIXTURES_REQUIRED ${name}.configured
                         FIXTURES_SETUP ${name}.built)
    set_tests_properties(${name}.test PROPERTIES FIXTURES_REQUIRED ${name}.built)
endfunction()

# kelmira_display_check(): the part bed.display, which starts a virtual display and ends it, once,
# before any suite needs one. Where none can start, its message stands once at the end of the
# run (run.py), and the suites, which need it, do not run.
function(kelmira_display_check)
    set(display ${KELMIRA_REPOSITORY}/wine/display)
    kelmira_part(bed.display bed ${CMAKE_BINARY_DIR}
                 sh -c "\"$0\" start \"$1\" && \"$0\" stop \"$1\"" ${display}
                 ${CMAKE_BINARY_DIR}/display-check)
    set_tests_properties(bed.display PROPERTIES FIXTURES_SETUP bed.display TIMEOUT 120)
endfunction()

# kelmira_wine_suite(NAME FOLDER PRESET): the Windows build NAME of the project in FOLDER: its
# build, beside which it makes its tests' Wine prefix, then its whole suite under Wine, on its
# own virtual display and Wine server, once the display check has passed.
function(kelmira_wine_suite name folder preset)
    kelmira_project(${name} ${folder} ${preset} all wine-prefix)
    # A suite left out where it cannot run (cmake/Wine.cmake) counts as skipped here too.
    set_tests_properties(${name}.test PROPERTIES
                         FIXTURES_REQUIRED "${name}.built;bed.display"
                         SKIP_REGULAR_EXPRESSION "${KELMIRA_LEFT_OUT_TEST}")
endfunction()
