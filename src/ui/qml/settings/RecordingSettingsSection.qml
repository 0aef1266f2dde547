pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Recording section.
SettingsSection {
    id: root
    required property RecordingSettingsViewModel viewModel
    objectName: "recordingSettingsSection"
}
