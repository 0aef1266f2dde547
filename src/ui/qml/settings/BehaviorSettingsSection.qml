pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Behavior section: copying a finished transcription and the sound cues.
SettingsSection {
    id: root
    required property BehaviorSettingsViewModel viewModel
    objectName: "behaviorSettingsSection"
    title: root.viewModel.title

    SettingsToggleRow {
        objectName: "autoCopyRow"
        Layout.fillWidth: true
        title: root.viewModel.autoCopyTitle
        description: root.viewModel.autoCopyDescription
        isOn: root.viewModel.autoCopyToClipboard
        onToggled: (isOn) => root.viewModel.setAutoCopyToClipboard(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsToggleRow {
        objectName: "soundEffectsRow"
        Layout.fillWidth: true
        title: root.viewModel.soundEffectsTitle
        description: root.viewModel.soundEffectsDescription
        isOn: root.viewModel.soundEffectsEnabled
        onToggled: (isOn) => root.viewModel.setSoundEffectsEnabled(isOn)
    }
}
