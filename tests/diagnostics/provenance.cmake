# The build receipt: its decoding, the executable's digest, and the build's
# script that writes the receipt.
target_sources(diagnostics_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/JsonBuildProvenanceTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/BuildProvenanceReceiptScriptTest.cpp)
target_compile_definitions(diagnostics_tests PRIVATE
    MURMUR_CMAKE_COMMAND="${CMAKE_COMMAND}"
    MURMUR_BUILD_PROVENANCE_SCRIPT="${PROJECT_SOURCE_DIR}/cmake/BuildProvenanceReceipt.cmake")
