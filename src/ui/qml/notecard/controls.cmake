# The note card's small controls.
murmur_qml_files(ui_qml
    QML_FILES
        notecard/ActionIconButton.qml
        notecard/AITitleShimmer.qml
        notecard/HighlightedSearchView.qml
        notecard/StopTranscriptionButton.qml
        notecard/TranslatingIndicatorBar.qml
        notecard/TranslationBlock.qml
        notecard/TranslationFailureInlineView.qml
        notecard/VideoMessageThumbnail.qml
        notecard/ViewFullTranscriptLabel.qml)
target_sources(ui_qml PRIVATE
    notecard/HighlightedSearchViewDocument.h notecard/HighlightedSearchViewDocument.cpp
    notecard/VideoMessageThumbnailItem.h notecard/VideoMessageThumbnailItem.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE notecard)
# The views of the card that the card itself places.
include(${CMAKE_CURRENT_LIST_DIR}/views.cmake)
