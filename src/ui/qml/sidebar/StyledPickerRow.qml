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
        // Anchored rather than in a RowLayout: Qt 6.4's layouts keep a
        // wrapping title's height from an earlier, narrower width, which left
        // the control far below a title that the first layout had wrapped.
        Item {
            Layout.fillWidth: true
            implicitHeight: Math.max(rowTitle.implicitHeight, dropdown.implicitHeight)
            Text {
                id: rowTitle
                objectName: "styledPickerRowTitle"
                anchors.left: parent.left
                anchors.right: dropdown.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Design.colors.primaryText
                wrapMode: Text.Wrap
            }
            StyledDropdown {
                id: dropdown
                width: 200
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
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
