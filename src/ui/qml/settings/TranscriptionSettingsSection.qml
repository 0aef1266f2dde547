pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The Transcription section: microphone, language, the Virevid mode and
// filler words. The card follows the active engine: the language row is made
// anew for it, and the mode row with its divider is there for Virevid only.
SettingsSection {
    id: root
    required property TranscriptionSettingsViewModel viewModel
    objectName: "transcriptionSettingsSection"
    title: root.viewModel.title

    StyledMicrophonePickerRow {
        Layout.fillWidth: true
        viewModel: root.viewModel.microphone
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    LanguagePickerRow {
        Layout.fillWidth: true
        viewModel: root.viewModel.language
    }
    SettingsDivider {
        objectName: "modeDivider"
        Layout.fillWidth: true
        visible: root.viewModel.showsModeRow
    }
    StyledPickerRow {
        objectName: "modeRow"
        Layout.fillWidth: true
        visible: root.viewModel.showsModeRow
        viewModel: root.viewModel.mode
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    SettingsToggleRow {
        objectName: "removeFillerWordsRow"
        Layout.fillWidth: true
        title: root.viewModel.removeFillerWordsTitle
        description: root.viewModel.removeFillerWordsDescription
        isOn: root.viewModel.removeFillerWords
        onToggled: (isOn) => root.viewModel.setRemoveFillerWords(isOn)
    }
}
