pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Murmurscribe.Design

// The label of remote speech no speaker clearly owns: an open ring and the
// label in a dashed capsule, so it reads as not yet anyone's.
Item {
    id: root
    property string name
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    Accessible.role: Accessible.StaticText
    Accessible.name: root.name

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            readonly property real r: root.height / 2 - 0.5
            strokeColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.7)
            strokeWidth: 1
            strokeStyle: ShapePath.DashLine
            dashPattern: [3, 2]
            capStyle: ShapePath.FlatCap
            joinStyle: ShapePath.MiterJoin
            fillColor: "transparent"
            startX: root.height / 2
            startY: 0.5
            PathLine { x: root.width - root.height / 2; y: 0.5 }
            PathArc {
                x: root.width - root.height / 2
                y: root.height - 0.5
                radiusX: root.height / 2 - 0.5
                radiusY: root.height / 2 - 0.5
            }
            PathLine { x: root.height / 2; y: root.height - 0.5 }
            PathArc {
                x: root.height / 2
                y: 0.5
                radiusX: root.height / 2 - 0.5
                radiusY: root.height / 2 - 0.5
            }
        }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: "transparent"
            border.width: 1.2
            border.color: Design.colors.secondaryText
            Accessible.ignored: true
        }
        Text {
            objectName: "uncertainRemoteChipName"
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
}
