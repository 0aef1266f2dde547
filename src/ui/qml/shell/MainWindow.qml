pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.ViewModels
import Murmurscribe.Ui

ShellWindow {
    id: root
    required property ShellViewModel viewModel
    required property MainWindowViewModel mainWindow
    required property RecordingControlsViewModel recording
    required property ModelLoadingViewModel modelLoading
    required property ImportAdmissionViewModel importAdmission
    required property SettingsPageFactory settingsPages
    required property VocabularyPageFactory vocabularyPages
    required property ShortcutsPageFactory shortcutsPages
    required property LLMModelsPageFactory llmPages
    objectName: "mainWindow"
    // A note's page names the window after the note.
    title: root.mainWindow.showsDetail && root.mainWindow.detailPage ? root.mainWindow.detailPage.title
                                                                     : root.viewModel.mainWindowTitle
    minimumWidth: 800
    minimumHeight: 500

    // The Basic style's menu item shows no shortcut: this one shows it at
    // the trailing edge, as desktop menus do.
    component ShortcutMenuItem: MenuItem {
        id: menuItem
        property string shortcutText
        contentItem: RowLayout {
            spacing: 24
            Label {
                Layout.fillWidth: true
                text: menuItem.text
                font: menuItem.font
                color: menuItem.palette.windowText
                elide: Text.ElideRight
            }
            Label {
                objectName: "shortcutLabel"
                visible: text.length > 0
                text: menuItem.shortcutText
                font: menuItem.font
                color: menuItem.palette.windowText
                opacity: 0.7
            }
        }
    }

    // Opens the first menu from the keyboard as a click on its title does
    // (a second click would close it).
    function openApplicationMenu() {
        if (!applicationMenu.visible)
            (mainMenuBar.itemAt(0) as MenuBarItem).triggered()
    }

    menuBar: MenuBar {
        id: mainMenuBar
        objectName: "mainMenuBar"
        Menu {
            id: applicationMenu
            objectName: "applicationMenu"
            title: root.viewModel.applicationMenuTitle
            MenuItem {
                id: checkForUpdatesItem
                objectName: "checkForUpdatesMenuItem"
                text: root.viewModel.checkForUpdatesMenuTitle
                enabled: root.viewModel.canCheckForUpdates
                onTriggered: root.viewModel.checkForUpdates()
            }
            MenuSeparator {
                id: updatesSeparator
            }
            // A build without an update server has no entry for it (an
            // invisible item would still take its row).
            Component.onCompleted: {
                if (!root.viewModel.offersUpdates) {
                    applicationMenu.removeItem(updatesSeparator)
                    applicationMenu.removeItem(checkForUpdatesItem)
                }
            }
            // The shortcuts belong to the items' actions, so that they also
            // work while the menu is open (an open menu blocks the window's
            // other shortcuts). Window-scoped, like those of the settings
            // window: two application-wide shortcuts on one sequence are
            // ambiguous, and Qt then activates neither.
            ShortcutMenuItem {
                objectName: "settingsMenuItem"
                shortcutText: root.viewModel.settingsShortcutText
                action: Action {
                    text: root.viewModel.settingsMenuTitle
                    shortcut: root.viewModel.settingsShortcut
                    onTriggered: root.viewModel.openSettings()
                }
            }
            MenuSeparator {}
            ShortcutMenuItem {
                objectName: "quitMenuItem"
                shortcutText: root.viewModel.quitShortcutText
                action: Action {
                    text: root.viewModel.quitMenuTitle
                    shortcut: root.viewModel.quitShortcut
                    onTriggered: root.viewModel.quit()
                }
            }
        }
    }

    Shortcut {
        sequence: "F10"
        onActivated: root.openApplicationMenu()
    }
    Connections {
        target: root.viewModel
        function onApplicationMenuRequested() {
            root.openApplicationMenu()
        }
    }

    ContentView {
        anchors.fill: parent
        viewModel: root.mainWindow
        recording: root.recording
        modelLoading: root.modelLoading
        importAdmission: root.importAdmission
        settingsPages: root.settingsPages
        vocabularyPages: root.vocabularyPages
        shortcutsPages: root.shortcutsPages
        llmPages: root.llmPages
    }
}
