pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.ViewModels

ApplicationWindow {
    id: root
    required property ShellViewModel viewModel
    objectName: "mainWindow"
    title: root.viewModel.mainWindowTitle
    minimumWidth: 800
    minimumHeight: 500
    color: root.viewModel.theme.prefersDark ? "#1e1f22" : "#f6f6f7"

    menuBar: MenuBar {
        objectName: "mainMenuBar"
        Menu {
            title: root.viewModel.mainWindowTitle
            MenuItem {
                objectName: "checkForUpdatesMenuItem"
                text: root.viewModel.checkForUpdatesMenuTitle
                enabled: root.viewModel.canCheckForUpdates
                onTriggered: root.viewModel.checkForUpdates()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "settingsMenuItem"
                text: root.viewModel.settingsMenuTitle
                onTriggered: root.viewModel.openSettings()
            }
            MenuSeparator {}
            MenuItem {
                objectName: "quitMenuItem"
                text: root.viewModel.quitMenuTitle
                onTriggered: root.viewModel.quit()
            }
        }
    }

    // Ctrl takes Command's place on Linux.
    Shortcut {
        sequences: ["Ctrl+Q"]
        context: Qt.ApplicationShortcut
        onActivated: root.viewModel.quit()
    }
    Shortcut {
        sequences: ["Ctrl+,"]
        context: Qt.ApplicationShortcut
        onActivated: root.viewModel.openSettings()
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Label {
            objectName: "mainWindowHeading"
            Layout.alignment: Qt.AlignHCenter
            text: root.viewModel.mainWindowTitle
            font.pixelSize: 28
            color: root.viewModel.theme.prefersDark ? "#f2f2f3" : "#1e1f22"
            Accessible.name: text
        }
    }
}
