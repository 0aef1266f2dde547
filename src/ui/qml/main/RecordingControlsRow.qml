pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The row of recording controls: the record button at the exact centre of
// the row, and after it the pause control while the ordinary recording can
// be paused, is paused or switches, otherwise the import button the home
// page hands in. The home page gives it the full width and 86 points.
CenterAnchoredRecordingControlsLayout {
    id: root
    required property RecordingControlsViewModel viewModel
    // The trailing control while no pause control shows.
    property Component importButton

    objectName: "recordingControlsRow"
    spacing: 8

    RecordingButton {
        viewModel: root.viewModel
    }
    // The layout counts only visible children: one of these two trails.
    RecordingPauseControl {
        viewModel: root.viewModel
        visible: root.viewModel.showsPauseControl
    }
    // Made where it was written: see ComponentHost.
    ComponentHost {
        objectName: "recordingImportButtonSlot"
        visible: !root.viewModel.showsPauseControl
        fillsHost: false
        component: root.importButton
    }
}
