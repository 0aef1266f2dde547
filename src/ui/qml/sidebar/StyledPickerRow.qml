pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A settings row: the title with the dropdown at a fixed width beside it,
// and the description under them when there is one.
Item {
    id: root
    required property StyledPickerRowViewModel viewModel
    objectName: "styledPickerRow"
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
        RowLayout {
            Layout.fillWidth: true
            Text {
                objectName: "styledPickerRowTitle"
                Layout.fillWidth: true
                // Qt 6.4's RowLayout places its items for the title's height
                // at its widest wrapping and does not place them again when a
                // wider row unwraps it; a width of its own keeps the title's
                // natural width out of the layout's sums.
                Layout.preferredWidth: 1
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Design.colors.primaryText
                wrapMode: Text.Wrap
            }
            StyledDropdown {
                Layout.preferredWidth: 200
                viewModel: root.viewModel.dropdown
            }
        }
        Text {
            objectName: "styledPickerRowDescription"
            Layout.fillWidth: true
            visible: root.viewModel.hasDescription
            text: root.viewModel.description
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: Design.colors.secondaryText
            wrapMode: Text.Wrap
        }
    }
}
