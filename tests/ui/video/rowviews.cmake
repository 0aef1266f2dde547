# A cue row's view and the cue list's header and search bar, on the
# offscreen platform.
target_sources(video_page_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/SubtitleSegmentEditViewTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoTranscriptSearchBarViewTest.cpp)
