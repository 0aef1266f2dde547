pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The row of an optional shortcut: the remove button shows only while one
// is bound.
ShortcutRecorderRow {
    id: root
    required property OptionalShortcutRecorderViewModel viewModel

    objectName: "optionalShortcutRecorderView"
    row: root.viewModel
    actionText: root.viewModel.clearText
    actionVisible: root.viewModel.hasShortcut
    onActionClicked: root.viewModel.clear()
}
