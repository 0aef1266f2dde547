# Run by CTest before the tests (included from a test program's include
# file): lists the program's GoogleTest cases and defines one CTest entry per
# test suite, which runs that suite's cases in one process. A process start
# of a test program costs some 30 ms of loading (most of it the dynamic
# loader over Qt), and the suite has five to six cases per suite on average,
# so this spares most of those starts on a small machine.
#
# Inputs (set by the include file): TEST_EXECUTABLE, TEST_LIST_FILE,
# TEST_TARGET, TEST_TIMEOUT, TEST_RUN_SERIAL, TEST_ENVIRONMENT, TEST_LAUNCHER
# (what each entry runs the program under), and TEST_PER_CASE for a program
# whose cases get one entry each.

execute_process(
    COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE listing_errors
    RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
    # A program that cannot list its cases is one entry that fails, so the
    # run says which program broke instead of losing its tests silently;
    # the marker has the next run list them again.
    file(WRITE "${TEST_LIST_FILE}"
         "add_test([==[${TEST_TARGET}_LISTING_FAILED]==] [==[${CMAKE_COMMAND}]==] -E false)\n")
    file(WRITE "${TEST_LIST_FILE}.failed" "${listed}\n")
    message(WARNING "${TEST_TARGET} could not list its tests (${listed}): ${listing_errors}")
    return()
endif()
file(REMOVE "${TEST_LIST_FILE}.failed")

# The listing is "Suite." lines, each followed by its indented case names;
# parameterised and typed suites add a "  # ..." comment after the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT TEST_PER_CASE)
            list(APPEND suites "${suite}")
            set(enabled_${suite} 0)
        endif()
    elseif(NOT suite STREQUAL "" AND line MATCHES "^  ([^ ]+)")
        # Kept before the next match, which clears CMAKE_MATCH_1 when it
        # fails (an empty case name would make a filter that runs nothing).
        set(case_name "${CMAKE_MATCH_1}")
        set(disabled FALSE)
        if(case_name MATCHES "^DISABLED_" OR suite MATCHES "(^|/)DISABLED_")
            set(disabled TRUE)
        endif()
        if(TEST_PER_CASE)
            # One entry per case: the entry's name is the case's full name,
            # and the filter matches it alone.
            set(case "${suite}.${case_name}")
            list(APPEND suites "${case}")
            set(enabled_${case} 1)
            if(disabled)
                set(enabled_${case} 0)
            endif()
        elseif(NOT disabled)
            math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
        endif()
    endif()
endforeach()

set(content "")
set(names "")
foreach(suite IN LISTS suites)
    set(filter "${suite}.*")
    if(TEST_PER_CASE)
        set(filter "${suite}")
    endif()
    string(APPEND content
           "add_test([==[${suite}]==] [==[${TEST_LAUNCHER}]==] [==[${TEST_EXECUTABLE}]==]"
           " [==[--gtest_filter=${filter}]==])\n"
           "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
           " TIMEOUT ${TEST_TIMEOUT}")
    if(TEST_RUN_SERIAL)
        string(APPEND content " RUN_SERIAL TRUE")
    endif()
    if(enabled_${suite} EQUAL 0)
        string(APPEND content " DISABLED TRUE")
    endif()
    string(APPEND content ")\n")
    if(TEST_ENVIRONMENT)
        string(APPEND content
               "set_tests_properties([==[${suite}]==] PROPERTIES ENVIRONMENT [==[${TEST_ENVIRONMENT}]==])\n")
    endif()
    list(APPEND names "${suite}")
endforeach()
string(APPEND content "set(${TEST_TARGET}_TESTS [==[${names}]==])\n")
file(WRITE "${TEST_LIST_FILE}" "${content}")
