# The video page's relink of a moved video and its video metadata load.
target_sources(ui PRIVATE
    video/VideoRelink.h video/VideoRelink.cpp
    video/VideoRelinkRules.h video/VideoRelinkRules.cpp
    video/VideoRelinkTexts.h)
# Saving the edited cues into the note.
target_sources(ui PRIVATE
    video/VideoSubtitleEditCommit.h video/VideoSubtitleEditCommit.cpp
    video/VideoSubtitleEditTexts.h)
