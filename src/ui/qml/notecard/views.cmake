# The note card's notices, menus, header pieces, inline editor, the target
# language picker and its screen-reader element.
murmur_qml_files(ui_qml
    QML_FILES
        notecard/AppleSpeechRestartButton.qml
        notecard/CopiedBadge.qml
        notecard/ImportRecoveryNotice.qml
        notecard/MoreActionsButton.qml
        notecard/NoteCardInlineEditor.qml
        notecard/NoteCardMenu.qml
        notecard/NoteCardTitleHeader.qml
        notecard/NoteCardToolbarRow.qml
        notecard/PolishingNotice.qml
        notecard/TranscriptionErrorNotice.qml
        notecard/TranslationTargetLanguagePicker.qml
        notecard/TranslationTargetLanguageRow.qml)
target_sources(ui_qml PRIVATE
    notecard/NoteCardAccessibleItem.h notecard/NoteCardAccessibleItem.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui_qml PRIVATE notecard)
