# The MinGW runtime DLLs that the deliverables import, beside the binaries, and the manifest of the
# shipped files that scripts/package reads: the target shipped_files (part of every build) runs
# cmake/GatherShippedFiles.cmake once the program and the library are linked.
#
#   kelmira_shipped_files(PROGRAM target LIBRARY target MANIFEST file)
#
# Folders other than the binaries' own that run them, such as the scripted tests' one, name
# themselves first in the global property KELMIRA_RUNTIME_FOLDERS. The manifest names the
# architecture as the release does, KELMIRA_ARCHITECTURE (cmake/Wine.cmake).

function(kelmira_shipped_files)
    cmake_parse_arguments(PARSE_ARGV 0 arg "" "PROGRAM;LIBRARY;MANIFEST" "")
    # CMake reads the imports only from GNU objdump's output, also for the clang build.
    find_program(KELMIRA_OBJDUMP ${MINGW_TRIPLE}-objdump REQUIRED)
    get_property(folders GLOBAL PROPERTY KELMIRA_RUNTIME_FOLDERS)
    set(settings ${CMAKE_BINARY_DIR}/shipped-files-settings.cmake)
    file(GENERATE OUTPUT ${settings} CONTENT "\
set(KELMIRA_PROGRAM [[$<TARGET_FILE:${arg_PROGRAM}>]])
set(KELMIRA_LIBRARY [[$<TARGET_FILE:${arg_LIBRARY}>]])
set(KELMIRA_RUNTIME_DIRS [[${MINGW_RUNTIME_DIRS}]])
set(KELMIRA_SYSTEM_LIBRARIES [[${CMAKE_FIND_ROOT_PATH}/lib]])
set(KELMIRA_GCC_RUNTIME_DIR [[${MINGW_GCC_RUNTIME_DIR}]])
set(KELMIRA_OBJDUMP [[${KELMIRA_OBJDUMP}]])
set(KELMIRA_STRIP [[${MINGW_STRIP}]])
set(KELMIRA_DESTINATIONS [[$<TARGET_FILE_DIR:${arg_PROGRAM}>;${folders}]])
set(KELMIRA_SCAN_FOLDER [[${CMAKE_BINARY_DIR}/shipped-files-scan]])
set(KELMIRA_MANIFEST [[${arg_MANIFEST}]])
set(KELMIRA_VERSION [[${PROJECT_VERSION}]])
set(KELMIRA_ARCHITECTURE ${KELMIRA_ARCHITECTURE})
set(KELMIRA_TIME_STAMP ${KELMIRA_SOURCE_DATE_EPOCH})
")
    add_custom_command(OUTPUT ${arg_MANIFEST}
        COMMAND ${CMAKE_COMMAND} -DKELMIRA_SETTINGS=${settings}
                -P ${PROJECT_SOURCE_DIR}/cmake/GatherShippedFiles.cmake
        DEPENDS ${arg_PROGRAM} ${arg_LIBRARY} ${settings}
                ${PROJECT_SOURCE_DIR}/cmake/GatherShippedFiles.cmake
        COMMENT "Finding the runtime DLLs that the deliverables import"
        VERBATIM)
    add_custom_target(shipped_files ALL DEPENDS ${arg_MANIFEST})
endfunction()
