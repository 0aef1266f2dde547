pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The section alone on the page's background, as wide as the page's column.
Rectangle {
    id: root
    required property MeetingRecordingSettingsViewModel viewModel
    width: 640
    implicitHeight: section.implicitHeight + 48
    height: implicitHeight
    color: Design.colors.appBackground

    MeetingRecordingSection {
        id: section
        x: 24
        y: 24
        width: parent.width - 48
        viewModel: root.viewModel
    }
}
