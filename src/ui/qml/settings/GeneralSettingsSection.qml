pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The General section: theme, launch at login, taskbar presence and the
// update checks. Every control acts at once.
SettingsSection {
    id: root
    required property GeneralSettingsViewModel viewModel
    objectName: "generalSettingsSection"
    title: root.viewModel.title

    StyledPickerRow {
        objectName: "themeRow"
        Layout.fillWidth: true
        viewModel: root.viewModel.theme
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsToggleRow {
        objectName: "launchAtLoginRow"
        Layout.fillWidth: true
        title: root.viewModel.launchAtLoginTitle
        description: root.viewModel.launchAtLoginDescription
        isOn: root.viewModel.launchAtLogin
        animated: !root.viewModel.isSyncingLaunchAtLogin
        onToggled: (isOn) => root.viewModel.setLaunchAtLogin(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsToggleRow {
        objectName: "hideTaskbarIconRow"
        Layout.fillWidth: true
        title: root.viewModel.hideTaskbarIconTitle
        description: root.viewModel.hideTaskbarIconDescription
        isOn: root.viewModel.hideTaskbarIcon
        onToggled: (isOn) => root.viewModel.setHideTaskbarIcon(isOn)
    }
    // A build without an update server checks nothing: it shows no update rows.
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.updater.hasUpdateServer
    }
    SettingsActionRow {
        objectName: "checkForUpdatesRow"
        Layout.fillWidth: true
        visible: root.viewModel.updater.hasUpdateServer
        iconName: "arrow.triangle.2.circlepath"
        title: root.viewModel.checkForUpdatesTitle
        enabled: root.viewModel.updater.canCheckForUpdates
        opacity: enabled ? 1 : 0.4
        onClicked: root.viewModel.checkForUpdates()
    }
    SettingsDivider {
        Layout.fillWidth: true
        visible: root.viewModel.updater.hasUpdateServer
    }
    SettingsToggleRow {
        objectName: "automaticUpdateChecksRow"
        Layout.fillWidth: true
        visible: root.viewModel.updater.hasUpdateServer
        title: root.viewModel.automaticallyCheckTitle
        description: root.viewModel.automaticallyCheckDescription
        isOn: root.viewModel.updater.automaticallyChecksForUpdates
        onToggled: (isOn) => { root.viewModel.updater.automaticallyChecksForUpdates = isOn }
    }
}
