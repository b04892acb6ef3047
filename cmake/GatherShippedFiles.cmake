# The files that a release ships, found once the deliverables are linked: the program, the library
# and every DLL that the two import, directly or through each other, that is not the system's.
# CMake's own reading of the imports (file(GET_RUNTIME_DEPENDENCIES), through the target's GNU
# objdump) finds those runtime DLLs in the toolchain's folders. They are copied, without their
# debugging information, into every folder that runs the binaries, and the shipped files go into a
# manifest, with what the release takes from the build: version, architecture and time stamp, and
# the runtime's files that every image links (for their notices).
#
#   cmake -DKELMIRA_SETTINGS=FILE -P cmake/GatherShippedFiles.cmake
#
# FILE (written by cmake/ShippedFiles.cmake) sets:
#   KELMIRA_PROGRAM, KELMIRA_LIBRARY  the deliverables as built
#   KELMIRA_RUNTIME_DIRS              the toolchain's folders of runtime DLLs
#   KELMIRA_SYSTEM_LIBRARIES          the sysroot's import libraries (libkernel32.a and the like)
#   KELMIRA_GCC_RUNTIME_DIR           GCC's runtime folder (libgcc.a, crtbegin.o, the C++ headers)
#   KELMIRA_OBJDUMP, KELMIRA_STRIP    the target's GNU objdump and strip
#   KELMIRA_DESTINATIONS              the folders that get the runtime DLLs
#   KELMIRA_SCAN_FOLDER               a folder of its own for the deliverables' copies and the
#                                     stripped DLLs, removed at the end
#   KELMIRA_MANIFEST                  the manifest to write (JSON)
#   KELMIRA_VERSION, KELMIRA_ARCHITECTURE, KELMIRA_TIME_STAMP
cmake_policy(VERSION 3.21)
include(${KELMIRA_SETTINGS})

# A DLL is the system's when the sysroot has an import library for it (libkernel32.a for
# kernel32.dll); the reading gives every name in lower case.
function(kelmira_is_system_dll dll out_var)
    string(REGEX REPLACE "\\.dll$" "" name ${dll})
    if(EXISTS ${KELMIRA_SYSTEM_LIBRARIES}/lib${name}.a)
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        set(${out_var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# `text` as a JSON string.
function(kelmira_json_string text out_var)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out_var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# A DLL is looked for first beside the image that imports it, as Windows does: the deliverables
# are read in a folder of their own, so that every runtime DLL is found in the toolchain's folders
# rather than among copies made before. The library is a target of the build, not a dependency to
# find.
file(REMOVE_RECURSE ${KELMIRA_SCAN_FOLDER})
file(MAKE_DIRECTORY ${KELMIRA_SCAN_FOLDER})
file(COPY ${KELMIRA_PROGRAM} ${KELMIRA_LIBRARY} DESTINATION ${KELMIRA_SCAN_FOLDER})
get_filename_component(program ${KELMIRA_PROGRAM} NAME)
get_filename_component(library ${KELMIRA_LIBRARY} NAME)
string(TOLOWER "^${library}$" library_pattern)
string(REPLACE "." "\\." library_pattern ${library_pattern})

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND ${KELMIRA_OBJDUMP})
file(GET_RUNTIME_DEPENDENCIES
     EXECUTABLES ${KELMIRA_SCAN_FOLDER}/${program}
     LIBRARIES ${KELMIRA_SCAN_FOLDER}/${library}
     DIRECTORIES ${KELMIRA_RUNTIME_DIRS}
     PRE_EXCLUDE_REGEXES ${library_pattern}
     RESOLVED_DEPENDENCIES_VAR runtime_paths
     UNRESOLVED_DEPENDENCIES_VAR unresolved
     CONFLICTING_DEPENDENCIES_PREFIX conflicting)

# A tool whose output CMake cannot read (llvm-objdump's) gives no list at all, and no error.
if(NOT runtime_paths)
    message(FATAL_ERROR "${KELMIRA_OBJDUMP} found no runtime DLL that ${program} or ${library} "
                        "imports; CMake reads only GNU objdump's output")
endif()
if(conflicting_FILENAMES)
    message(FATAL_ERROR "Runtime DLLs found in more than one folder: ${conflicting_FILENAMES}")
endif()
foreach(dll IN LISTS unresolved)
    kelmira_is_system_dll(${dll} is_system)
    if(NOT is_system)
        message(FATAL_ERROR "The runtime DLL ${dll}, which the deliverables import, is in none "
                            "of: ${KELMIRA_RUNTIME_DIRS}")
    endif()
endforeach()

# strip writes SOURCE_DATE_EPOCH into the copies' time stamps, not the current time.
set(ENV{SOURCE_DATE_EPOCH} ${KELMIRA_TIME_STAMP})
set(runtime_names)
foreach(path IN LISTS runtime_paths)
    get_filename_component(dll ${path} NAME)
    list(APPEND runtime_names ${dll})
    set(path_of_${dll} ${path})
endforeach()
# The DLLs in the order of their names, wherever they were found.
list(SORT runtime_names)
set(runtime_json "{}")
foreach(dll IN LISTS runtime_names)
    set(path ${path_of_${dll}})
    kelmira_json_string(${path} path_json)
    string(JSON runtime_json SET "${runtime_json}" ${dll} "${path_json}")
    # Stripped once; a folder whose copy has these bytes already keeps it untouched, so that no
    # program starting from there meets a DLL half written.
    set(stripped ${KELMIRA_SCAN_FOLDER}/${dll})
    execute_process(COMMAND ${KELMIRA_STRIP} --strip-debug -o ${stripped} ${path}
                    RESULT_VARIABLE result ERROR_VARIABLE error)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "Cannot strip ${path}: ${error}")
    endif()
    foreach(destination IN LISTS KELMIRA_DESTINATIONS)
        file(MAKE_DIRECTORY ${destination})
        file(COPY_FILE ${stripped} ${destination}/${dll} ONLY_IF_DIFFERENT)
    endforeach()
endforeach()
file(REMOVE_RECURSE ${KELMIRA_SCAN_FOLDER})
message(STATUS "Runtime DLLs beside the binaries: ${runtime_names}")

set(files_json "[]")
set(index 0)
foreach(file IN ITEMS ${program} ${library} ${runtime_names})
    kelmira_json_string(${file} file_json)
    string(JSON files_json SET "${files_json}" ${index} "${file_json}")
    math(EXPR index "${index} + 1")
endforeach()
set(manifest "{}")
kelmira_json_string(${KELMIRA_VERSION} version_json)
kelmira_json_string(${KELMIRA_ARCHITECTURE} architecture_json)
string(JSON manifest SET "${manifest}" version "${version_json}")
string(JSON manifest SET "${manifest}" architecture "${architecture_json}")
string(JSON manifest SET "${manifest}" time_stamp ${KELMIRA_TIME_STAMP})
string(JSON manifest SET "${manifest}" files "${files_json}")
string(JSON manifest SET "${manifest}" runtime "${runtime_json}")

# What every image links or compiles in besides its own code, for the notices: the mingw-w64
# runtime's libraries of start-up and support code, GCC's start-up code and libstdc++'s headers,
# whose templates the images instantiate.
set(linked_json "[]")
set(index 0)
foreach(path IN ITEMS ${KELMIRA_SYSTEM_LIBRARIES}/libmingw32.a
                      ${KELMIRA_SYSTEM_LIBRARIES}/libmingwex.a
                      ${KELMIRA_GCC_RUNTIME_DIR}/crtbegin.o
                      ${KELMIRA_GCC_RUNTIME_DIR}/libgcc.a
                      ${KELMIRA_GCC_RUNTIME_DIR}/include/c++/bits/stl_vector.h)
    if(NOT EXISTS ${path})
        message(FATAL_ERROR "The runtime's ${path}, which every image links, is missing")
    endif()
    kelmira_json_string(${path} path_json)
    string(JSON linked_json SET "${linked_json}" ${index} "${path_json}")
    math(EXPR index "${index} + 1")
endforeach()
string(JSON manifest SET "${manifest}" linked_runtime "${linked_json}")
# The tool that made the copies of the runtime DLLs, which the notices name.
kelmira_json_string(${KELMIRA_STRIP} strip_json)
string(JSON manifest SET "${manifest}" strip "${strip_json}")
file(WRITE ${KELMIRA_MANIFEST} "${manifest}\n")
