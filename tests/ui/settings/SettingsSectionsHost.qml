pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The four sections stacked as the page stacks them, 32 points apart.
ColumnLayout {
    id: root
    required property GeneralSettingsViewModel general
    required property TranscriptionSettingsViewModel transcription
    required property BehaviorSettingsViewModel behavior
    required property RecordingSettingsViewModel recording
    width: 640
    spacing: 32

    GeneralSettingsSection {
        Layout.fillWidth: true
        viewModel: root.general
    }
    TranscriptionSettingsSection {
        Layout.fillWidth: true
        viewModel: root.transcription
    }
    BehaviorSettingsSection {
        Layout.fillWidth: true
        viewModel: root.behavior
    }
    RecordingSettingsSection {
        Layout.fillWidth: true
        viewModel: root.recording
    }
}
