pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The microphone's settings row; coming on screen refreshes the device list
// in the background.
Item {
    id: root
    required property StyledMicrophonePickerRowViewModel viewModel
    objectName: "microphonePickerRow"
    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 28
    Component.onCompleted: root.viewModel.appeared()

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Design.colors.primaryText
            }
            StyledMicrophoneDropdown {
                Layout.preferredWidth: 220
                viewModel: root.viewModel.dropdown
            }
        }
        Text {
            Layout.fillWidth: true
            text: root.viewModel.description
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Design.colors.secondaryText
            wrapMode: Text.Wrap
        }
        RowLayout {
            objectName: "microphoneUnavailableWarning"
            Layout.topMargin: 4
            visible: root.viewModel.showsWarning
            spacing: 4
            MurmurSymbol {
                name: "exclamationmark.triangle.fill"
                size: 11
                color: Design.colors.withOpacity(Design.colors.warningOrange, 0.85)
            }
            Text {
                Layout.fillWidth: true
                text: root.viewModel.warning
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.withOpacity(Design.colors.warningOrange, 0.85)
                wrapMode: Text.Wrap
            }
        }
    }
}
