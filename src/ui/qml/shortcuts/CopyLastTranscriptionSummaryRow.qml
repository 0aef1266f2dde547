pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The summary line of the copy shortcut: it works exactly while one is set.
ShortcutSummaryRow {
    id: root
    required property ShortcutsContentViewModel page
    readonly property var texts: root.page.texts

    objectName: "copyLastTranscriptionSummaryRow"
    title: root.texts.copyLastTranscription
    shortcut: root.page.copySummaryShortcut
    action: root.texts.copy
    isEnabled: root.page.copySummaryEnabled
}
