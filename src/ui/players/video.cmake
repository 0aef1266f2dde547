# The video page's player: its controller over the page's playback, and the
# rules of its progress bar.
target_sources(ui PRIVATE
    players/MinuteClockFormat.h players/MinuteClockFormat.cpp
    players/VideoPlayerController.h players/VideoPlayerController.cpp
    players/VideoFullScreenPresenting.h
    players/VideoProgressBarViewModel.h players/VideoProgressBarViewModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE players)
# The controller hands the views its picture sink.
target_link_libraries(ui PUBLIC Qt6::Multimedia)
