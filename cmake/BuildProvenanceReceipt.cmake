# Writes the build receipt "BuildProvenance.json" the program reads from
# beside its executable. Run with `cmake -P` at every build:
#
#   -DOUTPUT=<receipt file> -DSOURCE_DIR=<source tree> -DGIT=<git program or empty>
#   -DCONFIGURATION=… -DSDK_NAME=… -DARCHITECTURES=… -DVIREVID_SHA256=… -DSILERO_SHA256=…
#
# The source identity comes from git when SOURCE_DIR is the top of a
# checkout; otherwise (an unpacked copy, no git, a tree inside someone
# else's repository) it is "unknown" and the sources count as clean. The
# file is replaced only when its content changes, by a rename, so it keeps
# its time stamp across builds and is never seen half written.

foreach(required OUTPUT SOURCE_DIR)
    if(NOT DEFINED ${required} OR "${${required}}" STREQUAL "")
        message(FATAL_ERROR "BuildProvenanceReceipt.cmake needs -D${required}=…")
    endif()
endforeach()

set(source_commit "unknown")
set(source_tree "unknown")
set(tracked_source_dirty false)

function(_murmur_git out)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" ${ARGN}
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(result EQUAL 0)
        set(${out} "${output}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

if(NOT "${GIT}" STREQUAL "")
    _murmur_git(top rev-parse --show-toplevel)
    set(is_checkout FALSE)
    if(NOT top STREQUAL "")
        file(REAL_PATH "${top}" top)
        file(REAL_PATH "${SOURCE_DIR}" source)
        if(top STREQUAL source)
            set(is_checkout TRUE)
        endif()
    endif()
    if(is_checkout)
        _murmur_git(commit rev-parse --verify HEAD)
        _murmur_git(tree rev-parse --verify "HEAD^{tree}")
        if(NOT commit STREQUAL "" AND NOT tree STREQUAL "")
            set(source_commit "${commit}")
            set(source_tree "${tree}")
            # 1 means tracked files differ from the commit; anything else
            # (git's own failure) says nothing about them.
            execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" diff --quiet HEAD --
                            RESULT_VARIABLE diff_result OUTPUT_QUIET ERROR_QUIET)
            if(diff_result EQUAL 1)
                set(tracked_source_dirty true)
            endif()
        endif()
    endif()
endif()

# One "key": value line; texts are JSON-escaped.
set(content "")
function(_murmur_add_text key value)
    string(REPLACE "\\" "\\\\" value "${value}")
    string(REPLACE "\"" "\\\"" value "${value}")
    string(REPLACE "\n" "\\n" value "${value}")
    string(REPLACE "\t" "\\t" value "${value}")
    _murmur_add_json(${key} "\"${value}\"")
    set(content "${content}" PARENT_SCOPE)
endfunction()
function(_murmur_add_json key json)
    if(NOT content STREQUAL "")
        string(APPEND content ",\n")
    endif()
    string(APPEND content "    \"${key}\": ${json}")
    set(content "${content}" PARENT_SCOPE)
endfunction()

_murmur_add_text(schemaVersion "1")
_murmur_add_text(sourceCommit "${source_commit}")
_murmur_add_text(sourceTree "${source_tree}")
_murmur_add_json(trackedSourceDirty ${tracked_source_dirty})
_murmur_add_text(configuration "${CONFIGURATION}")
_murmur_add_text(sdkName "${SDK_NAME}")
_murmur_add_text(architectures "${ARCHITECTURES}")
_murmur_add_text(virevidFrameworkSHA256 "${VIREVID_SHA256}")
_murmur_add_text(sileroModelSHA256 "${SILERO_SHA256}")
set(content "{\n${content}\n}\n")

set(existing "")
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" existing)
endif()
if(NOT existing STREQUAL content)
    set(partial "${OUTPUT}.partial")
    file(WRITE "${partial}" "${content}")
    file(RENAME "${partial}" "${OUTPUT}")
endif()
