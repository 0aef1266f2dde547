# Shared target helpers: every library and test gets the same include root,
# warnings, definitions and precompiled headers.
# Design notes: docs/design/build.md.

add_library(murmur_warnings INTERFACE)
target_compile_options(murmur_warnings INTERFACE -Wall -Wextra)
if(DEFINED ENV{CI})
    target_compile_options(murmur_warnings INTERFACE -Werror)
endif()

add_library(murmur_defs INTERFACE)
target_compile_definitions(murmur_defs INTERFACE
    QT_NO_KEYWORDS
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_FOREACH)
target_include_directories(murmur_defs INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(murmur_defs INTERFACE murmur_warnings)

set(MURMUR_PCH_HEADERS
    <QtCore/QObject>
    <QtCore/QString>
    <QtCore/QStringList>
    <QtCore/QByteArray>
    <QtCore/QHash>
    <QtCore/QList>
    <QtCore/QUuid>
    <QtCore/QDateTime>
    <QtCore/QJsonObject>
    <QtCore/QJsonArray>
    <QtCore/QPointer>
    <QtCore/QTimer>
    <memory>
    <optional>
    <functional>
    <vector>
    <string>
    <mutex>
    <atomic>
    <chrono>)

# One precompiled header for the libraries and one with GoogleTest for the
# tests and benchmarks, each built once and reused by every target whose
# flags match it (see murmur_precompile_headers).
option(MURMUR_USE_PCH "Precompile the shared headers once and use them in every target" ON)
# A test executable's files share most of their headers; compiled together in
# batches they are parsed once, which takes about half of a clean build's time.
option(MURMUR_UNITY_TESTS "Compile the test files of each test executable together in batches" ON)

option(MURMUR_UNITY_LIBRARIES "Compile the sources of each library together in batches" ON)

# A test executable's files share their fixtures, fakes and the template code
# those instantiate; the larger the batch, the fewer times that code is
# compiled. Thirty-two files take a third of the CPU time batches of eight
# took (state_tests: 333 against 140 CPU-s) at about 2 GB a compiler.
set(MURMUR_TEST_BATCH_SIZE 32 CACHE STRING "Test files compiled together in one batch")

# Compiles the target's sources in batches, of eight unless a size is given
# (the tests take MURMUR_TEST_BATCH_SIZE). Their file-local names
# (anonymous namespaces, statics) must then be distinct within the target.
# Included into the batch file, a file's anonymous-namespace types look to
# GCC like types of a header used outside its file.
function(_murmur_batches target)
    set(size 8)
    if(ARGC GREATER 1)
        set(size ${ARGV1})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

# A test program's or test helper program's files in batches of
# MURMUR_TEST_BATCH_SIZE (murmur_add_test does this itself).
function(murmur_test_batches target)
    if(MURMUR_UNITY_TESTS)
        _murmur_batches(${target} ${MURMUR_TEST_BATCH_SIZE})
    endif()
endfunction()

function(murmur_unity_batches target)
    if(MURMUR_UNITY_LIBRARIES)
        _murmur_batches(${target})
    endif()
endfunction()

# A static library for one source folder, compiled in batches.
function(murmur_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC murmur_defs ${ARG_LINKS})
    murmur_unity_batches(${name})
endfunction()

# A static library of test fakes' compiled code (tests/CMakeLists.txt). NEEDS
# names the program libraries its objects call; a test or benchmark links it
# through murmur_link_test_fakes only when it links all of them, since one
# that does not cannot use the fakes. Not compiled in batches: an object of
# the library is pulled only with the fake it defines.
function(murmur_add_test_fakes name)
    cmake_parse_arguments(ARG "" "" "NEEDS" ${ARGN})
    add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
    target_link_libraries(${name} PUBLIC murmur_defs Qt6::Core QCoro6::Core GTest::gtest GTest::gmock ${ARG_NEEDS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    set_target_properties(${name} PROPERTIES MURMUR_FAKE_NEEDS "${ARG_NEEDS}")
    set_property(GLOBAL APPEND PROPERTY MURMUR_TEST_FAKES ${name})
endfunction()

# The given targets and every target they link, directly or through what
# they link.
function(_murmur_link_closure result)
    set(pending ${ARGN})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" current "${current}")
        if(NOT TARGET ${current} OR current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(type ${current} TYPE)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(direct ${current} LINK_LIBRARIES)
            if(direct)
                list(APPEND pending ${direct})
            endif()
        endif()
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        if(interface)
            list(APPEND pending ${interface})
        endif()
    endwhile()
    set(${result} ${seen} PARENT_SCOPE)
endfunction()

# Links into `target` every fakes library whose program libraries are among
# what it links, directly or through its links.
function(murmur_link_test_fakes target)
    get_target_property(links ${target} LINK_LIBRARIES)
    _murmur_link_closure(closure ${links})
    get_property(fakes GLOBAL PROPERTY MURMUR_TEST_FAKES)
    set(linked "")
    foreach(fake IN LISTS fakes)
        get_target_property(needs ${fake} MURMUR_FAKE_NEEDS)
        set(usable TRUE)
        foreach(need IN LISTS needs)
            if(NOT need IN_LIST closure AND NOT need IN_LIST linked)
                set(usable FALSE)
            endif()
        endforeach()
        if(usable)
            list(APPEND linked ${fake})
        endif()
    endforeach()
    target_link_libraries(${target} PRIVATE ${linked})
endfunction()

# Calls murmur_link_test_fakes for every program of ours in `dir` and below
# (the tests, their helper programs, the benchmarks), once all are defined.
function(murmur_link_test_fakes_below dir)
    _murmur_targets_below(${dir} targets)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        get_target_property(links ${target} LINK_LIBRARIES)
        if(type STREQUAL "EXECUTABLE" AND links AND "murmur_defs" IN_LIST links)
            murmur_link_test_fakes(${target})
        endif()
    endforeach()
endfunction()

# Every test's ctest TIMEOUT, in seconds. The property overrides ctest's
# --timeout, so it is the one bound a test gets; it only tells a hang. A
# healthy test on a loaded 2-core machine may take many times its idle
# length, and a task a test gave up on is still waited for up to a minute
# before the test fails.
set(MURMUR_TEST_TIMEOUT 600)
# What every test program and benchmark smoke run has in its environment.
# The inference library's compute threads meet at an OpenMP barrier after
# every graph node, and OpenMP spins there by default. When the suite runs as
# many tests as there are cores, a spinning thread waits for a partner that
# another test holds off its core: a three-second run took three minutes on
# two cores. Waiting threads sleep instead. (OpenBLAS needs no count here:
# the programs link its serial build, which starts no thread.)
set(MURMUR_TEST_ENVIRONMENT "OMP_WAIT_POLICY=PASSIVE")

# CTest entries for a GoogleTest program, one per test suite, listed when
# CTest starts (so a rebuilt program's new cases are found without a new
# configure). Every entry runs under test_launcher (tests/support/
# TestLauncher.cpp: a process space of its own, none of the caller's display,
# sound server or bus) and gets MURMUR_TEST_TIMEOUT and the given environment;
# SERIAL runs each alone. PER_CASE makes one entry per case instead: for the
# programs whose every case starts the application itself, so that no case's
# program, desktop or bus is still about when the next case starts.
set(MURMUR_TEST_SUITE_DISCOVERY "${CMAKE_CURRENT_LIST_DIR}/TestSuiteDiscovery.cmake")
function(murmur_discover_test_suites target)
    cmake_parse_arguments(ARG "PER_CASE" "SERIAL" "ENVIRONMENT" ${ARGN})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(list_file "${base}_suites.cmake")
    string(CONCAT content
        "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
        "  if(NOT EXISTS \"${list_file}\" OR\n"
        "     NOT \"${list_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
        "     NOT \"${list_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR\n"
        "     NOT \"${list_file}\" IS_NEWER_THAN \"${MURMUR_TEST_SUITE_DISCOVERY}\" OR\n"
        "     EXISTS \"${list_file}.failed\")\n"
        "    set(TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==])\n"
        "    set(TEST_TARGET [==[${target}]==])\n"
        "    set(TEST_LIST_FILE [==[${list_file}]==])\n"
        "    set(TEST_WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "    set(TEST_TIMEOUT ${MURMUR_TEST_TIMEOUT})\n"
        "    set(TEST_RUN_SERIAL [==[${ARG_SERIAL}]==])\n"
        "    set(TEST_ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
        "    set(TEST_LAUNCHER [==[$<TARGET_FILE:test_launcher>]==])\n"
        "    set(TEST_PER_CASE ${ARG_PER_CASE})\n"
        "    include([==[${MURMUR_TEST_SUITE_DISCOVERY}]==])\n"
        "  endif()\n"
        "  include(\"${list_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
    add_dependencies(${target} test_launcher)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# One GoogleTest executable per tested folder, discovered by CTest at test time.
# ENVIRONMENT entries are handed to every discovered test. SERIAL runs each
# of its tests alone: tests that record or play in real time through a sound
# daemon lose audio when the rest of the suite starves the daemon's threads.
# PER_CASE gives each case an entry of its own (see murmur_discover_test_suites).
function(murmur_add_test name)
    cmake_parse_arguments(ARG "GUI;SERIAL;PER_CASE" "" "SOURCES;LINKS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    list(APPEND ARG_ENVIRONMENT ${MURMUR_TEST_ENVIRONMENT})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE test_support_gui)
        list(APPEND ARG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
        target_link_libraries(${name} PRIVATE test_support)
    endif()
    target_link_libraries(${name} PRIVATE murmur_defs ${ARG_LINKS} GTest::gtest GTest::gmock)
    murmur_test_batches(${name})
    set(per_case "")
    if(ARG_PER_CASE)
        set(per_case PER_CASE)
    endif()
    murmur_discover_test_suites(${name} ${per_case} SERIAL ${ARG_SERIAL} ENVIRONMENT ${ARG_ENVIRONMENT})
endfunction()

# Whether `target` links Qt6::Core, directly or through what it links.
function(_murmur_links_qt_core target result)
    _murmur_link_closure(closure ${target})
    if("Qt6::Core" IN_LIST closure)
        set(${result} TRUE PARENT_SCOPE)
    else()
        set(${result} FALSE PARENT_SCOPE)
    endif()
endfunction()

# The -D options (not compile definitions) that `target` compiles with: its
# own and those its direct links hand on.
function(_murmur_option_definitions target result)
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
        set(options "")
    endif()
    get_target_property(links ${target} LINK_LIBRARIES)
    foreach(link IN LISTS links)
        # Links added from another folder's CMake file (the fakes libraries)
        # come between "::@(directory)" and "::@" markers.
        if(link MATCHES "^::@")
            continue()
        endif()
        if(TARGET ${link})
            get_target_property(link_options ${link} INTERFACE_COMPILE_OPTIONS)
            if(link_options)
                list(APPEND options ${link_options})
            endif()
        elseif(link MATCHES "::")
            # An imported target of a folder's own (libpulse's in platform)
            # cannot be looked into from here: count it as different.
            list(APPEND options "-D<${link}>")
        endif()
    endforeach()
    list(FILTER options INCLUDE REGEX "^-D")
    list(REMOVE_DUPLICATES options)
    list(SORT options)
    set(${result} "${options}" PARENT_SCOPE)
endfunction()

# The C++ targets defined in `dir` and the folders below it.
function(_murmur_targets_below dir result)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
        _murmur_targets_below(${subdir} below)
        list(APPEND targets ${below})
    endforeach()
    set(${result} ${targets} PARENT_SCOPE)
endfunction()

# Whether one of the target's own sources includes the state's test harness
# (StateHarness.h, with the fakes of every service the state object takes).
function(_murmur_includes_state_harness target result)
    set(${result} FALSE PARENT_SCOPE)
    get_target_property(sources ${target} SOURCES)
    get_target_property(folder ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        if(NOT IS_ABSOLUTE "${source}")
            set(source "${folder}/${source}")
        endif()
        if(EXISTS "${source}")
            file(STRINGS "${source}" found REGEX "^#include \"(state/)?StateHarness\\.h\"" LIMIT_COUNT 1)
            if(found)
                set(${result} TRUE PARENT_SCOPE)
                return()
            endif()
        endif()
    endforeach()
endfunction()

# Called once every target exists. GCC takes a precompiled header only where
# the macros it uses are defined alike, so only targets built with the
# project's definitions and Qt reuse one; the others (Qt's generated plugins,
# the Virevid library) parse their headers as they always did.
function(murmur_precompile_headers)
    if(NOT MURMUR_USE_PCH)
        return()
    endif()
    set(source "${PROJECT_BINARY_DIR}/murmur_pch.cpp")
    file(WRITE "${source}.in" "")
    configure_file("${source}.in" "${source}" COPYONLY)
    add_library(murmur_pch STATIC "${source}")
    target_link_libraries(murmur_pch PRIVATE murmur_defs Qt6::Core)
    target_precompile_headers(murmur_pch PRIVATE ${MURMUR_PCH_HEADERS})
    add_library(murmur_test_pch STATIC "${source}")
    target_link_libraries(murmur_test_pch PRIVATE murmur_defs Qt6::Core GTest::gtest)
    target_precompile_headers(murmur_test_pch PRIVATE ${MURMUR_PCH_HEADERS} <gtest/gtest.h>)
    # The state's test harness is a few hundred headers deep, and some thirty
    # compile units of the tests and benchmarks include it: parsed once here
    # instead of once in each.
    set(harness "${PROJECT_SOURCE_DIR}/tests/state/StateHarness.h")
    if(TARGET state AND TARGET platform AND EXISTS "${harness}")
        add_library(murmur_state_test_pch STATIC "${source}")
        target_link_libraries(murmur_state_test_pch PRIVATE murmur_defs Qt6::Core GTest::gtest GTest::gmock state platform)
        target_include_directories(murmur_state_test_pch PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_precompile_headers(murmur_state_test_pch PRIVATE ${MURMUR_PCH_HEADERS} <gtest/gtest.h> "${harness}")
    endif()
    # The headers' own targets have nothing to moc: an empty moc file would
    # cost as much as their empty source with the header.
    foreach(header_target murmur_pch murmur_test_pch murmur_state_test_pch)
        if(TARGET ${header_target})
            set_target_properties(${header_target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
        endif()
    endforeach()

    set(targets "")
    foreach(dir src tests tools bench)
        if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir})
            _murmur_targets_below(${PROJECT_SOURCE_DIR}/${dir} below)
            list(APPEND targets ${below})
        endif()
    endforeach()
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
            continue()
        endif()
        get_target_property(links ${target} LINK_LIBRARIES)
        if(NOT links OR NOT "murmur_defs" IN_LIST links)
            continue()
        endif()
        _murmur_links_qt_core(${target} qt)
        if(NOT qt)
            continue()
        endif()
        set(pch murmur_pch)
        set(headers ${MURMUR_PCH_HEADERS})
        foreach(test_link GTest::gtest GTest::gmock test_support test_support_gui)
            if(test_link IN_LIST links)
                set(pch murmur_test_pch)
                list(APPEND headers <gtest/gtest.h>)
                break()
            endif()
        endforeach()
        if(pch STREQUAL "murmur_test_pch" AND TARGET murmur_state_test_pch)
            _murmur_includes_state_harness(${target} harnessed)
            if(harnessed)
                set(pch murmur_state_test_pch)
                list(APPEND headers "${harness}")
            endif()
        endif()
        # A definition among a target's options that the shared header was
        # not built with (libpulse's -D_REENTRANT in platform) makes GCC
        # refuse it: such a target precompiles its own.
        _murmur_option_definitions(${target} defines)
        _murmur_option_definitions(${pch} pch_defines)
        if(NOT defines STREQUAL pch_defines)
            target_precompile_headers(${target} PRIVATE ${headers})
        else()
            target_precompile_headers(${target} REUSE_FROM ${pch})
        endif()
        if(NOT pch STREQUAL "murmur_pch" OR type STREQUAL "EXECUTABLE")
            _murmur_moc_file_without_pch(${target})
        endif()
    endforeach()
endfunction()

# The moc file of a program holds nothing in all but a few (their QObjects
# are declared in their .cpp files, whose .moc they include), yet compiled
# with the precompiled header it costs what loading and emitting that header
# costs: about 1 CPU-s with the test header, 4.5 with the state's harness and
# 0.25 with the libraries' own, for each of some 290 programs and test
# libraries. Without the header an empty one takes a hundredth of that and
# the few that moc a header about a second more. The program libraries' moc
# files are full and their header light, so they keep it.
function(_murmur_moc_file_without_pch target)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
        return()
    endif()
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# A QML module's files are listed beside their views, part by part, and given
# to Qt in one call at the end of the module's folder
# (`murmur_add_listed_qml_files`). Each of Qt's calls makes a resource of its
# own, and every resource lookup, which the QML engine makes for each import
# and file it resolves, walks all registered resources: fifty-odd resources of
# the views made the engine's thread spend a seventh of its start-up there.
function(murmur_qml_files target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "QML_FILES")
    if(arg_UNPARSED_ARGUMENTS OR NOT arg_QML_FILES)
        message(FATAL_ERROR "murmur_qml_files(${target} QML_FILES <files>): got ${ARGN}")
    endif()
    set_property(TARGET ${target} APPEND PROPERTY MURMUR_LISTED_QML_FILES ${arg_QML_FILES})
endfunction()

function(murmur_add_listed_qml_files target)
    get_target_property(files ${target} MURMUR_LISTED_QML_FILES)
    if(files)
        qt_target_qml_sources(${target} QML_FILES ${files})
    endif()
endfunction()
