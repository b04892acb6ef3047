# The MinGW runtime DLLs that the toolchain really links, copied beside the binaries.
#
# A small C++ probe is linked with the project's compiler and flags; the DLLs it imports, and
# theirs in turn, are the runtime set (read by cmake/ShippedFiles.cmake). A DLL counts as the
# system's when the MinGW sysroot has an import library for it (libkernel32.a for KERNEL32.dll);
# every other one must be found in the toolchain's runtime folders, or configuring fails.
include(${CMAKE_CURRENT_LIST_DIR}/ShippedFiles.cmake)

function(kelmira_is_system_dll dll out_var)
    string(TOLOWER ${dll} name)
    string(REGEX REPLACE "\\.dll$" "" name ${name})
    if(EXISTS ${CMAKE_FIND_ROOT_PATH}/lib/lib${name}.a)
        set(${out_var} TRUE PARENT_SCOPE)
    else()
        set(${out_var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# Copies the runtime DLLs into `destination`, without their debugging information, which is most
# of their size, and names them in KELMIRA_RUNTIME_DLLS for other folders that need them too.
function(kelmira_copy_runtime_dlls destination)
    set(probe_dir ${CMAKE_BINARY_DIR}/runtime-probe)
    file(WRITE ${probe_dir}/probe.cpp
         "#include <stdexcept>\n#include <string>\n#include <thread>\n"
         "int main(int count, char**) {\n"
         "    std::thread([] {}).join();\n"
         "    try { throw std::runtime_error(std::string(count, 'x')); }\n"
         "    catch (const std::exception& error) { return int(error.what()[0]); }\n"
         "}\n")
    try_compile(linked ${probe_dir}/build SOURCES ${probe_dir}/probe.cpp
                CXX_STANDARD 17 COPY_FILE ${probe_dir}/probe.exe OUTPUT_VARIABLE log)
    if(NOT linked)
        message(FATAL_ERROR "The runtime probe does not link:\n${log}")
    endif()

    kelmira_imported_dlls(dll_paths unfound IMAGES ${probe_dir}/probe.exe
                          FOLDERS ${MINGW_RUNTIME_DIRS})
    foreach(dll IN LISTS unfound)
        kelmira_is_system_dll(${dll} is_system)
        if(NOT is_system)
            message(FATAL_ERROR "The runtime DLL ${dll}, which ${CMAKE_CXX_COMPILER} links, "
                                "is in none of: ${MINGW_RUNTIME_DIRS}")
        endif()
    endforeach()
    set(runtime_dlls)
    foreach(dll_path IN LISTS dll_paths)
        get_filename_component(dll ${dll_path} NAME)
        list(APPEND runtime_dlls ${dll})
        execute_process(COMMAND ${MINGW_STRIP} --strip-debug -o ${probe_dir}/${dll} ${dll_path}
                        RESULT_VARIABLE result ERROR_VARIABLE error)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Cannot copy ${dll_path}: ${error}")
        endif()
        # Configuring again leaves the copy as it is, so that nothing that depends on it is
        # built again.
        file(COPY_FILE ${probe_dir}/${dll} ${destination}/${dll} ONLY_IF_DIFFERENT)
    endforeach()
    message(STATUS "Runtime DLLs beside the binaries: ${runtime_dlls}")
    set(KELMIRA_RUNTIME_DLLS ${runtime_dlls} PARENT_SCOPE)
endfunction()
