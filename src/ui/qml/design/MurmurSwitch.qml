pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A switch-style toggle in the kit's accent, its label hidden: the row
// beside it shows the title, which the screen reader reads as its name.
// Space toggles it; Tab reaches it with a focus ring.
T.Switch {
    id: root
    property string accessibleName
    // Off while the program, not the user, moves the switch: it jumps.
    property bool animated: true

    implicitWidth: 36
    implicitHeight: 20
    padding: 0
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.name: root.accessibleName
    opacity: root.enabled ? 1 : 0.4

    indicator: Rectangle {
        objectName: "switchTrack"
        width: root.width
        height: root.height
        radius: height / 2
        antialiasing: true
        color: root.checked ? Design.colors.accent : Design.colors.withOpacity(Design.colors.secondaryText, 0.3)
        Behavior on color {
            enabled: root.animated && !Design.reduceMotion
            ColorAnimation { duration: Tokens.hoverAnimation.duration }
        }

        Rectangle {
            objectName: "switchKnob"
            width: parent.height - 4
            height: width
            radius: width / 2
            antialiasing: true
            y: 2
            x: root.checked ? parent.width - width - 2 : 2
            color: "white"
            Behavior on x {
                enabled: root.animated && !Design.reduceMotion
                NumberAnimation { duration: Tokens.hoverAnimation.duration }
            }
        }
    }
    contentItem: Item {}

    FocusRing {
        target: root
        visible: root.visualFocus
        cornerRadius: root.height / 2
    }
}
