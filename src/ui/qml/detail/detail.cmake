# A note's page: its frame, toolbar and search.
murmur_qml_files(ui_qml
    QML_FILES
        detail/CopiedToast.qml
        detail/DetailedTranscriptionView.qml
        detail/DetailPageHeader.qml
        detail/DetailSearchField.qml
        detail/DetailSpeakerButton.qml
        detail/DetailSpeakerPopover.qml
        detail/DetailToolbar.qml)
# What the page watches of its window: the scroll wheel.
target_sources(ui_qml PRIVATE detail/WindowWheelMonitor.h detail/WindowWheelMonitor.cpp)
target_include_directories(ui_qml PRIVATE detail)
