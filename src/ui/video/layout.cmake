# The video page's split between the video and the cue list, its divider's
# drag and stored settings, and the list following playback.
target_sources(ui PRIVATE
    video/VideoPageFollow.h video/VideoPageFollow.cpp
    video/VideoPageLayout.h video/VideoPageLayout.cpp)
