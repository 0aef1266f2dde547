pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The short notice that the recording now uses another input device.
Rectangle {
    id: root
    property string text
    objectName: "deviceToast"
    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 10
    radius: 6
    color: Design.colors.cardBackground
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "mic.fill"
            size: 11
            color: Design.colors.secondaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            color: Design.colors.secondaryText
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }
}
