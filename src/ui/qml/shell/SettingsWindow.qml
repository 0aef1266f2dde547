pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

ShellWindow {
    id: root
    required property ShellViewModel viewModel
    objectName: "settingsWindow"
    title: root.viewModel.settingsWindowTitle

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
        color: Design.colors.primaryText
        Accessible.name: text
    }
}
