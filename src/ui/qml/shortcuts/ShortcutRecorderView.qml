pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The row of a required shortcut, with Reset to Command-0.
ShortcutRecorderRow {
    id: root
    required property ShortcutRecorderViewModel viewModel

    objectName: "shortcutRecorderView"
    row: root.viewModel
    actionText: root.viewModel.resetText
    onActionClicked: root.viewModel.resetToDefault()
}
