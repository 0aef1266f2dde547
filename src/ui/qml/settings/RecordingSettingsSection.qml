pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.ViewModels

// The Recording section: after how long a recording stops by itself, and,
// while it does, the line that says so.
SettingsSection {
    id: root
    required property RecordingSettingsViewModel viewModel
    objectName: "recordingSettingsSection"
    title: root.viewModel.title

    SettingsPickerRow {
        objectName: "autoStopRow"
        Layout.fillWidth: true
        title: root.viewModel.autoStopTitle
        description: root.viewModel.autoStopDescription
        options: root.viewModel.durationOptions
        selection: root.viewModel.maxRecordingDuration
        onSelected: (value) => root.viewModel.selectMaxRecordingDuration(value)
    }
}
