pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A setting: its title with the description under it on the leading side,
// its control on the trailing side, both aligned to the top.
RowLayout {
    id: root
    property string title
    property string description
    default property alias control: trailing.data

    Layout.fillWidth: true
    spacing: 12

    ColumnLayout {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        spacing: 2
        Text {
            objectName: "settingRowTitle"
            Layout.fillWidth: true
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
        Text {
            objectName: "settingRowDescription"
            Layout.fillWidth: true
            visible: root.description.length > 0
            text: root.description
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
        }
    }
    Item {
        id: trailing
        Layout.alignment: Qt.AlignTop
        implicitWidth: childrenRect.width
        implicitHeight: childrenRect.height
    }
}
