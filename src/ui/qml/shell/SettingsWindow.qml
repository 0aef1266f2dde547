pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

ShellWindow {
    id: root
    required property ShellViewModel viewModel
    required property SettingsPageFactory settingsPages
    objectName: "settingsWindow"
    title: root.viewModel.settingsWindowTitle
    // The page's smallest size; below it the rows would crowd their controls.
    minimumWidth: 700
    minimumHeight: 480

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

    // The window keeps its page while it is hidden; each showing is an
    // appearance of the page.
    Item {
        id: pagePlace
        anchors.fill: parent
        SettingsContentView {
            anchors.fill: parent
            viewModel: root.settingsPages.makePage(pagePlace, true)
        }
    }
}
