pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Translation section: the switch, and while it is on the target
// language. "—" stands for no target; a stored code outside the list shows
// no choice until one is picked.
SettingsSection {
    id: root
    required property TranslationSettingsViewModel viewModel
    objectName: "translationSettingsSection"
    title: root.viewModel.title

    SettingsToggleRow {
        objectName: "translationToggleRow"
        Layout.fillWidth: true
        title: root.viewModel.toggleTitle
        description: root.viewModel.toggleDescription
        isOn: root.viewModel.translationEnabled
        onToggled: (isOn) => root.viewModel.setTranslationEnabled(isOn)
    }
    SettingsDivider {
        objectName: "translationTargetDivider"
        Layout.fillWidth: true
        visible: root.viewModel.translationEnabled
    }
    SettingsPickerRow {
        objectName: "translationTargetRow"
        Layout.fillWidth: true
        visible: root.viewModel.translationEnabled
        title: root.viewModel.targetTitle
        description: root.viewModel.targetDescription
        options: root.viewModel.targetOptions
        selection: root.viewModel.targetLanguage
        onSelected: (value) => root.viewModel.setTargetLanguage(value)
    }
}
