pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The transcription language's settings row: the title, the dropdown as
// wide as the row (dimmed and closed while disabled) and the description.
Item {
    id: root
    required property LanguagePickerRowViewModel viewModel
    objectName: "languagePickerRow"
    implicitWidth: column.implicitWidth + 40
    implicitHeight: column.implicitHeight + 28

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 14
        anchors.bottomMargin: 14
        spacing: 12
        Text {
            text: root.viewModel.title
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Design.colors.primaryText
        }
        LanguageDropdown {
            Layout.fillWidth: true
            viewModel: root.viewModel.dropdown
            enabled: !root.viewModel.isDisabled
            opacity: root.viewModel.isDisabled ? 0.5 : 1
        }
        Text {
            objectName: "languagePickerDescription"
            Layout.fillWidth: true
            text: root.viewModel.description
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Design.colors.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
