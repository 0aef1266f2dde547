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

    // Window-scoped, like those of the main window: two application-wide
    // shortcuts on one sequence are ambiguous, and Qt then activates neither.
    Shortcut {
        sequence: root.viewModel.quitShortcut
        onActivated: root.viewModel.quit()
    }
    Shortcut {
        sequence: root.viewModel.settingsShortcut
        onActivated: root.viewModel.openSettings()
    }
    // Closing hides the window, as its close button does.
    Shortcut {
        sequences: ["Escape", "Ctrl+W"]
        onActivated: root.close()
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
