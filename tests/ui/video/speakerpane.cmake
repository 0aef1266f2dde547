# The video page's speaker pane over a note's detail page with its real
# speaker part and the page's player on a fake playback, and its view.
target_sources(video_page_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/VideoSpeakerPaneFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/VideoSpeakerTranscriptPaneTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoSpeakerTranscriptPaneViewTest.cpp)
target_link_libraries(video_page_tests PRIVATE test_fakes_speaker_model)
