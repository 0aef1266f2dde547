# The stall records, their file and summary, the detector and the activity
# flags of the main-thread stall reporter.
target_sources(diagnostics PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallActivity.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallDetector.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallRecord.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallStore.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MainThreadStallSummary.cpp)
