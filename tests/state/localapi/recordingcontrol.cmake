# Recording control's live backend over a state after start-up, the meeting
# coordinator over that state, the process-wide control and the status record
# made from the backend's snapshots.
list(APPEND LOCALAPI_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LiveRecordingControlBackendTest.cpp)
list(APPEND LOCALAPI_TEST_LINKS meeting)
