# The floating recorder's content: the states' capsules, the toast, the
# check mark, the progress fill and the live-text panel, with the document
# that draws the live text.
murmur_qml_files(ui_qml
    QML_FILES
        hud/AnimatedCheckmark.qml
        hud/HudRecordingRow.qml
        hud/EstimatedProgressFill.qml
        hud/LiveTextRecordingPanel.qml
        hud/VoiceTypingLiveTextBlock.qml)
target_sources(ui_qml PRIVATE hud/LiveTextDocument.h hud/LiveTextDocument.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE hud)
