# Relinking a moved video and its metadata, over real clips and the
# app-wide state on a real library store.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoRelinkTest.cpp)
# Saving edited cues over the app-wide state on a real library store.
target_sources(video_page_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/VideoSubtitleSaveTest.cpp)
