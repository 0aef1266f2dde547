# The stall records, their file and summary, the detector and the activity.
target_sources(diagnostics_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallActivityTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallDetectorTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallStoreTest.cpp)
