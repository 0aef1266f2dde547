pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The copy slot's feedback after a copy: a black check on a green disc,
// fading in when it comes and out when `shown` goes off. The help text is
// its tooltip and what the screen reader says.
Item {
    id: root
    property string help
    property bool shown: true
    // Set once made, so the badge fades in rather than appearing.
    property bool appeared: false

    implicitWidth: 28
    implicitHeight: 28
    opacity: root.shown && root.appeared ? 1 : 0
    visible: root.opacity > 0
    Behavior on opacity {
        NumberAnimation {
            duration: Tokens.standardAnimation.duration
            easing: Tokens.standardAnimation.easing
        }
    }
    Component.onCompleted: root.appeared = true

    Accessible.role: Accessible.StaticText
    Accessible.name: root.help

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500

    Rectangle {
        objectName: "copiedBadgeDisc"
        anchors.centerIn: parent
        width: 20
        height: 20
        radius: 10
        antialiasing: true
        color: Design.colors.successGreen
        MurmurSymbol {
            objectName: "copiedBadgeSymbol"
            anchors.centerIn: parent
            name: "checkmark"
            size: 10
            font.weight: Font.Bold
            color: Qt.rgba(0, 0, 0, 0.75)
        }
    }
}
