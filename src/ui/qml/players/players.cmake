# The audio player strip of a note's page: transport, times, the waveform
# with its bars, loading placeholder and plain progress bar, the speed and
# the strip's surface.
murmur_qml_files(ui_qml
    QML_FILES
        players/AudioWaveformView.qml
        players/SeekDragArea.qml
        players/SimpleProgressBar.qml
        players/SkipSymbol.qml
        players/WaveformBarDynamic.qml
        players/WaveformLoadingPlaceholder.qml
        players/WaveformPlayerSurface.qml
        players/WaveformPlayerView.qml)
# The video player's seek bar.
murmur_qml_files(ui_qml
    QML_FILES
        players/VideoProgressBar.qml)
target_sources(ui_qml PRIVATE players/WaveformPlayerTexts.h players/WaveformPlayerTexts.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE players)
# The video player: its picture (painted by VideoFrameItem under the software
# renderer), subtitle, control bar and menus, and the full-screen window with
# its presenter.
murmur_qml_files(ui_qml
    QML_FILES
        players/FullScreenVideoWindow.qml
        players/SubtitleOverlay.qml
        players/VideoControlBar.qml
        players/VideoPlayerMenu.qml
        players/VideoPlayerMenuItem.qml
        players/VideoPlayerSurface.qml
        players/VideoPlayerView.qml
        players/VideoRateMenuButton.qml
        players/VideoSubtitleMenuButton.qml)
target_sources(ui_qml PRIVATE
    players/VideoFrameItem.h players/VideoFrameItem.cpp
    players/VideoFullScreenPresenter.h players/VideoFullScreenPresenter.cpp)
target_link_libraries(ui_qml PUBLIC Qt6::Multimedia)
