# The players a note's page shows: for now a stand-in floating player with
# its transport, times, seek bar and speed, and no waveform.
qt_target_qml_sources(ui_qml
    QML_FILES
        players/WaveformPlayerView.qml)
# The video player's seek bar.
qt_target_qml_sources(ui_qml
    QML_FILES
        players/VideoProgressBar.qml)
target_sources(ui_qml PRIVATE players/WaveformPlayerTexts.h players/WaveformPlayerTexts.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE players)
# The video player: its picture, subtitle, control bar and menus, and the
# full-screen window with its presenter.
qt_target_qml_sources(ui_qml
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
target_sources(ui_qml PRIVATE players/VideoFullScreenPresenter.h players/VideoFullScreenPresenter.cpp)
target_link_libraries(ui_qml PUBLIC Qt6::Multimedia)
