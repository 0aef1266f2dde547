# The record and meeting methods relayed to recording control.
target_sources(api PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/RecordingControlRelay.cpp
    ${CMAKE_CURRENT_LIST_DIR}/RecordingStatusFromControl.cpp)
