# The chip bar, the speakers' name tags and their rename popover, and the
# popover that hands uncertain remote speech to a speaker.
murmur_qml_files(ui_qml
    QML_FILES
        speakerview/SpeakerAssignPopover.qml
        speakerview/SpeakerBlockHeader.qml
        speakerview/SpeakerChip.qml
        speakerview/SpeakerChipBar.qml
        speakerview/SpeakerDot.qml
        speakerview/SpeakerHeadingButton.qml
        speakerview/SpeakerRenamePopover.qml
        speakerview/UncertainRemoteChipLabel.qml)
