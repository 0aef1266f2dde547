# Shared libraries bound at their first call instead of at exec time (see
# src/core/LazyLibraryCalls.h): a library the start-up never calls then
# costs a launch nothing. Only on x86-64, where the trampolines are written;
# elsewhere the caller links the libraries as before.
include_guard(GLOBAL)

# The SONAME of the shared library at `file` (a link-time name such as
# ".../libcrypto.so" resolves to the file it names), so that the program
# opens what it would have needed at exec time.
function(murmur_soname_of out file)
    get_filename_component(real "${file}" REALPATH)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
    if(failed OR NOT dump MATCHES "SONAME +([^\n ]+)")
        message(FATAL_ERROR "No SONAME in ${real}")
    endif()
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# murmur_first_call_libraries(<target> <group> LABEL <name> INSTEAD_OF <link target>
#                             LIBRARIES <path or soname>... FUNCTIONS <name>...
#                             [THEN <header> <function>] [BOUND <answer>])
# On x86-64: gives `target` a generated source in which every function named
# is a trampoline of `group` (an identifier), whose first call opens the
# libraries in order and binds them all (then calls `function()`, declared in
# `header`, once), and compiles `target` with the headers and options of
# `link target` without linking it. `murmur_<group>_load_libraries()`
# (extern "C") does the same at once, for a caller that loads them ahead. A
# library that cannot be loaded ends the process with "[<label>] the
# libraries could not be loaded: <reason>". The functions must be C
# functions; one the target calls but does not name fails its link.
# Elsewhere `target` links `link target` privately. <answer> tells which.
function(murmur_first_call_libraries target group)
    cmake_parse_arguments(ARG "" "LABEL;INSTEAD_OF;BOUND" "LIBRARIES;FUNCTIONS;THEN" ${ARGN})
    if(NOT ARG_INSTEAD_OF OR ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "murmur_first_call_libraries(${target} ${group}): INSTEAD_OF is missing, or ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        target_link_libraries(${target} PRIVATE ${ARG_INSTEAD_OF})
        if(ARG_BOUND)
            set(${ARG_BOUND} FALSE PARENT_SCOPE)
        endif()
        return()
    endif()
    target_include_directories(${target} SYSTEM PRIVATE
        $<TARGET_PROPERTY:${ARG_INSTEAD_OF},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:${ARG_INSTEAD_OF},INTERFACE_COMPILE_OPTIONS>)
    set(MURMUR_GROUP "${group}")
    set(MURMUR_GROUP_LABEL "${ARG_LABEL}")
    set(MURMUR_GROUP_THEN_INCLUDE "")
    set(MURMUR_GROUP_THEN_CALL "")
    if(ARG_THEN)
        list(GET ARG_THEN 0 header)
        list(GET ARG_THEN 1 then)
        set(MURMUR_GROUP_THEN_INCLUDE "#include \"${header}\"\n")
        set(MURMUR_GROUP_THEN_CALL "\n        ${then}();")
    endif()
    set(MURMUR_GROUP_FUNCTIONS "")
    foreach(function IN LISTS ARG_FUNCTIONS)
        string(APPEND MURMUR_GROUP_FUNCTIONS " X(${function})")
    endforeach()
    set(MURMUR_GROUP_LIBRARIES "")
    foreach(library IN LISTS ARG_LIBRARIES)
        string(APPEND MURMUR_GROUP_LIBRARIES "\n    \"${library}\",")
    endforeach()
    set(source "${CMAKE_CURRENT_BINARY_DIR}/${group}FirstCallLibraries.cpp")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/FirstCallLibraries.cpp.in "${source}" @ONLY)
    target_sources(${target} PRIVATE "${source}")
    # Its names are its own: compiled alone, not in a batch with the target's other files.
    set_source_files_properties("${source}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    if(ARG_BOUND)
        set(${ARG_BOUND} TRUE PARENT_SCOPE)
    endif()
endfunction()
