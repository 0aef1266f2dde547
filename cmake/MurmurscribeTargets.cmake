# Shared target helpers: every library and test gets the same include root,
# warnings, definitions and precompiled headers.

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

# Measured on this tree with GCC 12, precompiled Qt headers cost more CPU time
# (mostly system time loading the large .gch per file) than they save.
option(MURMUR_USE_PCH "Precompile the shared headers of each target" OFF)
# A test executable's files share most of their headers; compiled together in
# batches they are parsed once, which takes about half of a clean build's time.
option(MURMUR_UNITY_TESTS "Compile the test files of each test executable together in batches" ON)

# A static library for one source folder.
function(murmur_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC murmur_defs ${ARG_LINKS})
    if(MURMUR_USE_PCH)
        target_precompile_headers(${name} PRIVATE ${MURMUR_PCH_HEADERS})
    endif()
endfunction()

# Every test's ctest TIMEOUT, in seconds. The property overrides ctest's
# --timeout, so it is the one bound a test gets; it only tells a hang. A
# healthy test on a loaded 2-core machine may take many times its idle
# length, and a task a test gave up on is still waited for up to a minute
# before the test fails.
set(MURMUR_TEST_TIMEOUT 600)

# One GoogleTest executable per tested folder, discovered by CTest at test time.
# ENVIRONMENT entries are handed to every discovered test. SERIAL runs each
# of its tests alone: tests that record or play in real time through a sound
# daemon lose audio when the rest of the suite starves the daemon's threads.
function(murmur_add_test name)
    cmake_parse_arguments(ARG "GUI;SERIAL" "" "SOURCES;LINKS;ENVIRONMENT" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${name} PRIVATE test_support_gui)
        list(APPEND ARG_ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    else()
        target_link_libraries(${name} PRIVATE test_support)
    endif()
    target_link_libraries(${name} PRIVATE murmur_defs ${ARG_LINKS} GTest::gtest GTest::gmock)
    if(MURMUR_UNITY_TESTS)
        set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        # Included into the batch file, a test file's anonymous-namespace
        # types look to GCC like types of a header used outside its file.
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
    if(MURMUR_USE_PCH)
        target_precompile_headers(${name} PRIVATE ${MURMUR_PCH_HEADERS} <gtest/gtest.h>)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${MURMUR_TEST_TIMEOUT} RUN_SERIAL ${ARG_SERIAL})
    # CMake 3.25's discovery script hands PROPERTIES on as one flat list: an
    # empty ENVIRONMENT there took the next name as its value, and a second
    # entry became a property name, so tests lost their TIMEOUT and
    # RUN_SERIAL. The environment is set by a script of our own that runs
    # after the discovered tests are defined.
    if(ARG_ENVIRONMENT)
        set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
        file(WRITE "${script}"
             "if(${name}_TESTS)\n"
             "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${ARG_ENVIRONMENT}]==])\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
    endif()
endfunction()
