# The split between the video and the cue list with its divider's drag and
# stored settings, and the list following playback (the wheel monitor on a
# real window of the offscreen platform).
target_sources(video_page_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/VideoPageFollowTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VideoPageLayoutTest.cpp)
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoPageDividerModelTest.cpp)
target_include_directories(video_page_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/ui/players)
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoPageDividerViewTest.cpp)
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoBackToCurrentOverlayTest.cpp)
