# The protections that release checkers look for in Windows images, stated here rather than left
# to the linkers' defaults, which may change: every image of the build is NX compatible and
# relocatable at any base (64-bit: at any address of the whole space), every function with a local
# array or an address-taken local checks a canary on return, 32-bit images say that they install
# no SEH handler (their exceptions unwind by DWARF tables), and programs are terminal-server
# aware. tests/shell/shipped_images_test.cpp reads each of these from the images. Included before
# any target is defined.
#
# With MinGW-w64 the stack protector's canary and failure handler come from GCC's libssp-0.dll,
# which both GCC and clang link for it and which then ships beside the binaries.
#
# Not here: control flow guard, which Debian 12's toolchains cannot make (GCC 12 and clang 14 know
# no -mguard=cf for MinGW, lld 14 no --guard-cf); and _FORTIFY_SOURCE, which changes nothing in
# this code (the images are the same bytes with -D_FORTIFY_SOURCE=2).

if(MSVC)
    # MSVC's twins: /GS for the canaries, /SAFESEH for its 32-bit images, which do install SEH
    # handlers through the CRT.
    add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:/GS>)
    add_link_options(/NXCOMPAT /DYNAMICBASE
                     $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:/TSAWARE>)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
        add_link_options(/HIGHENTROPYVA)
    else()
        add_link_options(/SAFESEH)
    endif()
    return()
endif()

add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>)
add_link_options(-fstack-protector-strong -Wl,--nxcompat -Wl,--dynamicbase
                 $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-Wl,--tsaware>)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(-Wl,--high-entropy-va)
else()
    add_link_options(-Wl,--no-seh)
endif()
