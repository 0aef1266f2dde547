# The floating recorder panel's views; each part lists its own files.
qt_target_qml_sources(ui_qml
    QML_FILES
        hud/FloatingRecorderView.qml
        hud/VoiceTypingMeterView.qml)
include(hud/meter.cmake)
include(hud/content.cmake)
