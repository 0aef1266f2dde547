pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Murmurscribe.Design

// A skip button's symbol: an open circle turning back (or on) with the
// seconds it skips inside. The icon font has no such glyph, and its plain
// turning arrows leave no room for a number.
Item {
    id: root
    property int seconds: 5
    property bool forward: false
    property color color: Design.colors.primaryText
    readonly property real radius: 7.5
    readonly property real lineWidth: 1.6

    implicitWidth: 2 * root.radius + 4
    implicitHeight: 2 * root.radius + 4
    Accessible.ignored: true

    Item {
        anchors.fill: parent
        // Multisampled, so the thin arc is smooth with the GL renderer too.
        layer.enabled: true
        layer.samples: 4
        // Drawn turning back; mirrored it turns on.
        transform: Scale {
            origin.x: root.width / 2
            xScale: root.forward ? -1 : 1
        }

        Shape {
            anchors.fill: parent
            // From twelve o'clock round to ten, the gap between them where
            // the circle turns back.
            ShapePath {
                strokeWidth: root.lineWidth
                strokeColor: root.color
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: root.width / 2
                    centerY: root.height / 2
                    radiusX: root.radius
                    radiusY: root.radius
                    startAngle: -90
                    sweepAngle: 300
                }
            }
            // The arrowhead at twelve o'clock, pointing back along the
            // circle.
            ShapePath {
                strokeWidth: 0
                strokeColor: "transparent"
                fillColor: root.color
                startX: root.width / 2 - 3.2
                startY: root.height / 2 - root.radius
                PathLine {
                    x: root.width / 2 + 0.8
                    y: root.height / 2 - root.radius - 3.2
                }
                PathLine {
                    x: root.width / 2 + 0.8
                    y: root.height / 2 - root.radius + 3.2
                }
                PathLine {
                    x: root.width / 2 - 3.2
                    y: root.height / 2 - root.radius
                }
            }
        }
    }
    Text {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: 0.5
        text: root.seconds
        font.pixelSize: 8
        font.weight: Font.DemiBold
        color: root.color
        Accessible.ignored: true
    }
}
