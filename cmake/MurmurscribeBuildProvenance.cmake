# The build receipt beside an executable: murmur_add_build_provenance(<target>)
# rewrites "BuildProvenance.json" next to the target's file at every build
# (cmake/BuildProvenanceReceipt.cmake), and only when its content changes.
# Nothing compiles against it, so a new commit rebuilds nothing.
#
# What is fixed for a configured build is worked out here, once: the
# compiler and Qt, the processor, and the SHA-256 of the whisper.cpp package
# the build takes the Virevid library from ("none" when the build has no
# such library, "unknown" when its package is not in the cache or the tree
# came from elsewhere). No
# Silero model ships, so its digest is "none".
find_program(MURMUR_GIT_PROGRAM git)

function(murmur_add_build_provenance target)
    if(NOT MURMURSCRIBE_HAVE_VIREVID_LIBRARY)
        set(virevid_sha256 "none")
    elseif(NOT MURMURSCRIBE_VIREVID_PACKAGE STREQUAL "" AND EXISTS "${MURMURSCRIBE_VIREVID_PACKAGE}")
        file(SHA256 "${MURMURSCRIBE_VIREVID_PACKAGE}" virevid_sha256)
    else()
        set(virevid_sha256 "unknown")
    endif()
    set(git "")
    if(MURMUR_GIT_PROGRAM)
        set(git "${MURMUR_GIT_PROGRAM}")
    endif()
    add_custom_target(${target}_build_provenance ALL
        COMMAND ${CMAKE_COMMAND}
            -DOUTPUT=$<TARGET_FILE_DIR:${target}>/BuildProvenance.json
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DGIT=${git}
            -DCONFIGURATION=$<CONFIG>
            "-DSDK_NAME=${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}, Qt ${Qt6_VERSION}"
            -DARCHITECTURES=${CMAKE_SYSTEM_PROCESSOR}
            -DVIREVID_SHA256=${virevid_sha256}
            -DSILERO_SHA256=none
            -P ${PROJECT_SOURCE_DIR}/cmake/BuildProvenanceReceipt.cmake
        COMMENT "Writing the build receipt of ${target}"
        VERBATIM)
    add_dependencies(${target} ${target}_build_provenance)
endfunction()
