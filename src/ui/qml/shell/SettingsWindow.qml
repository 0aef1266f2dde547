pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.ViewModels

ApplicationWindow {
    id: root
    required property ShellViewModel viewModel
    objectName: "settingsWindow"
    title: root.viewModel.settingsWindowTitle
    color: root.viewModel.theme.prefersDark ? "#1e1f22" : "#f6f6f7"

    Shortcut {
        sequences: ["Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: root.viewModel.quit()
    }

    Label {
        objectName: "settingsWindowHeading"
        anchors.centerIn: parent
        text: root.viewModel.settingsWindowTitle
        font.pixelSize: 22
        color: root.viewModel.theme.prefersDark ? "#f2f2f3" : "#1e1f22"
        Accessible.name: text
    }
}
