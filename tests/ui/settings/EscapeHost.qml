import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The page inside an item that counts the Escape presses that reach it.
Item {
    id: host
    required property SettingsContentViewModel viewModel
    property int escapesBehind: 0
    Keys.onEscapePressed: host.escapesBehind += 1
    SettingsContentView {
        anchors.fill: parent
        viewModel: host.viewModel
    }
}
