# One paragraph of a note's page: its time button, its text drawn segment
# by segment or as a meeting's lines, and its edit buttons.
murmur_qml_files(ui_qml
    QML_FILES
        detail/MeetingParagraphContent.qml
        detail/ParagraphEditControls.qml
        detail/ParagraphIconButton.qml
        detail/TranscriptParagraphView.qml
        detail/TranscriptSegmentTextView.qml)
target_sources(ui_qml PRIVATE
    detail/TranscriptBodyAccessibleItem.h detail/TranscriptBodyAccessibleItem.cpp
    detail/TranscriptParagraphReader.h detail/TranscriptParagraphReader.cpp
    detail/TranscriptSegmentComposition.h detail/TranscriptSegmentComposition.cpp)
