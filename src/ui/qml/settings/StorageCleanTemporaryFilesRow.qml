pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The clean-up of temporary files: the whole row is the button; while it
// runs the row shows a spinner and takes no clicks, afterwards the result.
SettingsClickableRow {
    id: root
    required property StorageSectionViewModel viewModel

    objectName: "storageCleanTemporaryFilesRow"
    enabled: !root.viewModel.isCleaningTemporaryFiles
    Accessible.name: root.viewModel.cleanTemporaryFilesTitle
    Accessible.description: root.viewModel.temporaryCleanupStatus
    onClicked: root.viewModel.cleanTemporaryFiles()

    contentItem: RowLayout {
        spacing: 12
        SettingsRowIcon {
            name: "sparkles"
        }
        Text {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.cleanTemporaryFilesTitle
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Design.colors.primaryText
        }
        Basic.BusyIndicator {
            objectName: "storageCleanupProgress"
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            Layout.alignment: Qt.AlignVCenter
            visible: root.viewModel.isCleaningTemporaryFiles
            running: root.viewModel.isCleaningTemporaryFiles
        }
        Text {
            objectName: "storageCleanupStatus"
            Layout.alignment: Qt.AlignVCenter
            visible: !root.viewModel.isCleaningTemporaryFiles && text.length > 0
            text: root.viewModel.temporaryCleanupStatus
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Design.colors.secondaryText
        }
    }
}
