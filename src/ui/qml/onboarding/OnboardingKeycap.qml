pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A drawn key that sinks onto its side and turns green while pressed. It
// shows the dictation key's name ("Right Control"), not a globe and "fn", and
// widens to hold it.
Item {
    id: root
    property bool isPressed: false
    property string label: ""
    property string accessibleName: ""
    property real keyWidth: Math.max(76, keycapText.implicitWidth + 36)
    property real keyHeight: 66
    property real radius: 14
    property real sideDepth: 5
    property real travel: 3
    readonly property OnboardingPalette colors: OnboardingPalette {}
    objectName: "onboardingKeycap"
    implicitWidth: root.keyWidth
    implicitHeight: root.keyHeight + root.sideDepth
    Accessible.role: Accessible.Graphic
    Accessible.name: root.accessibleName

    // The shadow under the whole key.
    Rectangle {
        x: 4
        width: root.keyWidth - 8
        y: 14
        height: root.keyHeight - 6
        radius: root.radius
        color: Design.dark ? Qt.rgba(0, 0, 0, 0.35) : root.colors.withOpacity(root.colors.ink, 0.07)
        Accessible.ignored: true
    }
    Rectangle {
        objectName: "keycapSide"
        y: root.sideDepth
        width: root.keyWidth
        height: root.keyHeight
        radius: root.radius
        color: root.isPressed ? root.colors.accentGreenDeep : root.colors.keycapSide
        Accessible.ignored: true
    }
    Rectangle {
        id: face
        objectName: "keycapFace"
        width: root.keyWidth
        height: root.keyHeight
        radius: root.radius
        y: root.isPressed ? root.travel : 0
        border.width: 1
        border.color: root.isPressed ? root.colors.withOpacity(root.colors.accentGreen, 0.6)
                                     : (Design.dark ? Qt.rgba(1, 1, 1, 0.06) : root.colors.withOpacity(root.colors.ink, 0.08))
        gradient: Gradient {
            GradientStop {
                position: 0
                color: root.isPressed ? root.colors.accentGreen : (Design.dark ? Qt.rgba(31 / 255, 31 / 255, 33 / 255, 1) : "#ffffff")
            }
            GradientStop {
                position: 1
                color: root.isPressed ? root.colors.accentGreen : root.colors.keycapFaceLower
            }
        }
        Behavior on y {
            enabled: !Design.reduceMotion
            NumberAnimation { duration: 150; easing.type: Easing.OutQuad }
        }
        Accessible.ignored: true

        // The top edge catches the light.
        Rectangle {
            anchors.fill: parent
            anchors.margins: 1
            radius: root.radius - 1
            color: "transparent"
            border.width: 1
            border.color: root.isPressed || Design.dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(1, 1, 1, 0.9)
            opacity: 0.8
        }
        Text {
            id: keycapText
            objectName: "keycapLabel"
            anchors.centerIn: parent
            text: root.label
            font.pixelSize: 20
            font.weight: Font.Light
            color: root.isPressed ? "#ffffff" : root.colors.withOpacity(root.colors.ink, 0.9)
            Accessible.ignored: true
        }
    }
}
