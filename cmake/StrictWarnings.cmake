# kelmira_strict_warnings: every target that the project compiles links it, privately. With
# KELMIRA_STRICT on it carries strict warnings, as errors; third-party code built alongside
# (GoogleTest) does not link it and keeps its own flags. Resource scripts, which the same options
# would break, take none of them.
option(KELMIRA_STRICT "Build the project's own targets with strict warnings, as errors" OFF)

add_library(kelmira_strict_warnings INTERFACE)
if(KELMIRA_STRICT)
    if(MSVC)
        set(strict_options /W4 /WX)
    else()
        # clang's -Wconversion also covers sign conversions.
        set(strict_options -Wall -Wextra -Wpedantic -Wconversion -Werror)
    endif()
    target_compile_options(kelmira_strict_warnings INTERFACE
                           $<$<COMPILE_LANGUAGE:C,CXX>:${strict_options}>)
endif()
