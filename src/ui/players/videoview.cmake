# The video player's rules: the picture's fit, the control bar's figures and
# when it hides, the subtitle's size, place and drag with its stored
# settings, the hover cursor and the full-screen keys.
target_sources(ui PRIVATE
    players/CursorStack.h players/CursorStack.cpp
    players/FullScreenVideoPlayerViewModel.h players/FullScreenVideoPlayerViewModel.cpp
    players/SubtitleOverlayLayout.h players/SubtitleOverlayLayout.cpp
    players/VideoControlsVisibility.h players/VideoControlsVisibility.cpp
    players/VideoFullScreenKeyAction.h players/VideoFullScreenKeyAction.cpp
    players/VideoHoverCursor.h players/VideoHoverCursor.cpp
    players/VideoPlayerDisplayMode.h
    players/VideoPlayerLayout.h players/VideoPlayerLayout.cpp
    players/VideoPlayerSettings.h
    players/VideoPlayerTexts.h players/VideoPlayerTexts.cpp
    players/VideoPlayerViewModel.h players/VideoPlayerViewModel.cpp
    players/VideoSubtitleSettings.h players/VideoSubtitleSettings.cpp
    players/VideoSubtitleSize.h players/VideoSubtitleSize.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE players)
