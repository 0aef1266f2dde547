# The video page's split between the video and the cue list, its divider's
# drag and stored settings, and the list following playback.
target_sources(ui PRIVATE
    video/VideoPageDividerModel.h video/VideoPageDividerModel.cpp
    video/VideoPageFollow.h video/VideoPageFollow.cpp
    video/VideoPageLayout.h video/VideoPageLayout.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE video)
