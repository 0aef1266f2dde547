# The video page itself: its state, loads, cue edits, keys and full screen
# over the parts above.
target_sources(ui PRIVATE video/VideoSubtitleEditorViewModel.h video/VideoSubtitleEditorViewModel.cpp)
