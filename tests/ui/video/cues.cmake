# The subtitle cues: parsing and writing the timestamped text, the timeline's
# lookup, the overlay's chunks and the cue list (under the model tester, with
# its parse on a thread pool of its own).
target_sources(video_page_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/EditableSubtitleSegmentTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EditableSubtitleTimelineTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubtitleCueListModelTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SubtitlePlaybackChunksTest.cpp)
# A cue row's labels, marks, colours and states.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/SubtitleSegmentEditRowTest.cpp)
# The transcript search's steps over a cue list.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoTranscriptSearchTest.cpp)
