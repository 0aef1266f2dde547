# Shared libraries bound at their first call instead of at exec time (see
# src/core/LazyLibraryCalls.h): a library the start-up never calls then
# costs a launch nothing. Only on x86-64, where the trampolines are written;
# elsewhere `murmur_first_call_libraries` answers false and the caller links
# the libraries as before.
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

# murmur_first_call_libraries(<answer> <target> <group> LABEL <name>
#                             LIBRARIES <path or soname>... FUNCTIONS <name>...
#                             [THEN <header> <function>])
# On x86-64: gives `target` a generated source in which every function named
# is a trampoline of `group` (an identifier), whose first call opens the
# libraries in order and binds them all (then calls `function()`, declared in
# `header`, once), and sets <answer> true. `murmur_<group>_load_libraries()`
# (extern "C") does the same at once, for a caller that loads them ahead. A library
# that cannot be loaded ends the process with "[<label>] the libraries could
# not be loaded: <reason>". The functions must be C functions; one the
# target calls but does not name fails its link.
# Whether this build binds libraries at their first call.
function(murmur_binds_at_first_call out)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        set(${out} TRUE PARENT_SCOPE)
    else()
        set(${out} FALSE PARENT_SCOPE)
    endif()
endfunction()

function(murmur_first_call_libraries answer target group)
    cmake_parse_arguments(ARG "" "LABEL" "LIBRARIES;FUNCTIONS;THEN" ${ARGN})
    murmur_binds_at_first_call(binds)
    if(NOT binds)
        set(${answer} FALSE PARENT_SCOPE)
        return()
    endif()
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
    set(${answer} TRUE PARENT_SCOPE)
endfunction()
