# The page itself over the app-wide state on a real library store and a
# fake player.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoPageFixture.h
    ${CMAKE_CURRENT_LIST_DIR}/VideoSubtitleEditorViewModelTest.cpp)
# The cue list scrolled by a mouse wheel and brought to rest at the edges of
# its rows, offscreen, bounded by a watch that ends the program when a layout
# never returns.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoCueListScrollTest.cpp)
