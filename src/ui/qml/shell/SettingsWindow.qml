pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

ShellWindow {
    id: root
    required property ShellViewModel viewModel
    required property RecycleBinViewModel recycleBin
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

    SettingsContent {
        anchors.fill: parent
        recycleBin: root.recycleBin
    }
}
