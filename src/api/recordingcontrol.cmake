# Recording control: the requests that start, stop, pause and resume
# recordings and meetings for the local API and the desktop actions, over a
# backend the app provides.
target_sources(api PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControl.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControlError.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControlMeeting.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControlOrigin.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControlRecording.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recordingcontrol/RecordingControlShared.cpp)
