# The page itself over the app-wide state on a real library store and a
# fake player.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoSubtitleEditorViewModelTest.cpp)
