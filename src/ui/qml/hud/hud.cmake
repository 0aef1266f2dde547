# The floating recorder panel's views; each part lists its own files.
murmur_qml_files(ui_qml
    QML_FILES
        hud/FloatingRecorderView.qml
        hud/VoiceTypingMeterView.qml)
include(hud/meter.cmake)
include(hud/content.cmake)
