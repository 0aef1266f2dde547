pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Transcription section.
SettingsSection {
    id: root
    required property TranscriptionSettingsViewModel viewModel
    objectName: "transcriptionSettingsSection"
}
