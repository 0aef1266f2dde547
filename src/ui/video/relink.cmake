# The video page's relink of a moved video and its video metadata load.
target_sources(ui PRIVATE
    video/VideoRelink.h video/VideoRelink.cpp
    video/VideoRelinkRules.h video/VideoRelinkRules.cpp
    video/VideoRelinkTexts.h)
