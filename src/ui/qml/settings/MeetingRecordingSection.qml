pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The Meeting Recording section.
SettingsSection {
    id: root
    required property MeetingRecordingSettingsViewModel viewModel
    objectName: "meetingRecordingSection"
}
