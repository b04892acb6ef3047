# Two builds of one commit give the same bytes, in whatever folders and at whatever time they run:
# every binary's time stamp is the commit's time, and no folder of the building machine is built
# into the code. Included before any target is defined.

# The time for the stamps, in seconds since 1970: the last commit's where the sources are the top
# of a git checkout, else SOURCE_DATE_EPOCH from the environment, else empty (the stamps are then
# the time of configuring). Once the checkout moves to another commit, configuring runs again
# (git's log of HEAD is one of its inputs), so a build folder that is built again never keeps an
# older commit's stamps.
function(kelmira_source_date out_var)
    set(epoch "$ENV{SOURCE_DATE_EPOCH}")
    find_program(KELMIRA_GIT git)
    if(KELMIRA_GIT)
        execute_process(COMMAND ${KELMIRA_GIT} rev-parse --show-toplevel --git-path logs/HEAD
                        WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE answer
                        RESULT_VARIABLE result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(result EQUAL 0)
            string(REPLACE "\n" ";" answer "${answer}")
            list(GET answer 0 top)
            list(GET answer 1 head_log)
            file(REAL_PATH ${top} top)
            file(REAL_PATH ${CMAKE_SOURCE_DIR} sources)
        endif()
        # Not the commit of a checkout that merely holds these sources in a subfolder.
        if(result EQUAL 0 AND top STREQUAL sources)
            execute_process(COMMAND ${KELMIRA_GIT} log -1 --format=%ct
                            WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE epoch
                            ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
            file(REAL_PATH ${head_log} head_log BASE_DIRECTORY ${CMAKE_SOURCE_DIR})
            if(EXISTS ${head_log})
                set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                                                                           ${head_log})
            endif()
        endif()
    endif()
    if(NOT epoch MATCHES "^[0-9]+$")
        set(epoch "")
    endif()
    set(${out_var} "${epoch}" PARENT_SCOPE)
endfunction()

kelmira_source_date(KELMIRA_SOURCE_DATE_EPOCH)
if(KELMIRA_SOURCE_DATE_EPOCH)
    message(STATUS "Time stamp of the binaries: ${KELMIRA_SOURCE_DATE_EPOCH}, the commit's time")
else()
    # One time for every image all the same, which the release then knows (cmake/ShippedFiles.cmake).
    string(TIMESTAMP KELMIRA_SOURCE_DATE_EPOCH "%s" UTC)
    message(STATUS "Time stamp of the binaries: ${KELMIRA_SOURCE_DATE_EPOCH}, the time of "
                   "configuring (no git checkout here, and no SOURCE_DATE_EPOCH)")
endif()
if(MINGW_LINKER STREQUAL "lld")
    add_link_options(-Wl,-Xlink=/timestamp:${KELMIRA_SOURCE_DATE_EPOCH})
elseif(NOT MSVC)
    # GNU ld takes the time from its environment. (Linker launchers need CMake 3.21.)
    foreach(language C CXX)
        set(CMAKE_${language}_LINKER_LAUNCHER
            ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KELMIRA_SOURCE_DATE_EPOCH})
    endforeach()
endif()

if(MSVC)
    # MSVC's tools take no time of one's choosing; /Brepro makes their stamps a hash of the
    # contents instead, which is as reproducible.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:/Brepro>)
    add_link_options(/Brepro)
else()
    # __FILE__ and any debugging information name the folders relative to fixed roots. The build
    # folder's mapping comes last: GCC takes the last one that matches, clang the longest.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>
                        $<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>)
endif()
