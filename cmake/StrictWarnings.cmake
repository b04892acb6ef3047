# Strict warnings, as errors, on every target that the project itself defines; third-party code
# built alongside (GoogleTest) keeps its own flags.
if(MSVC)
    set(KELMIRA_STRICT_OPTIONS /W4 /WX)
else()
    # clang's -Wconversion also covers sign conversions.
    set(KELMIRA_STRICT_OPTIONS -Wall -Wextra -Wpedantic -Wconversion -Werror)
endif()

# Adds the options to the targets of `directory` and of its subdirectories inside the source tree.
function(kelmira_strict_warnings directory)
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
            # Not for resource scripts, which the same options would break.
            target_compile_options(${target} PRIVATE
                                   $<$<COMPILE_LANGUAGE:C,CXX>:${KELMIRA_STRICT_OPTIONS}>)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory IN LISTS subdirectories)
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${subdirectory} NORMALIZE inside)
        if(inside)
            kelmira_strict_warnings(${subdirectory})
        endif()
    endforeach()
endfunction()
