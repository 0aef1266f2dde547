pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The small stop button beside a running transcription: a square stop
// symbol in a 20-point frame, darker and on a soft fill under the pointer.
Item {
    id: root
    // Follows the pointer one turn of the event loop later, and changes only
    // when the pointer really came or went.
    property bool isHovered: false
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    signal action()

    implicitWidth: 20
    implicitHeight: 20

    // 0 to 1 with the hover; only the hover animates, not a change of the
    // window's appearance.
    property real hoverAmount: root.isHovered ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }

    function followPointer() {
        if (hover.hovered !== root.isHovered)
            root.isHovered = hover.hovered
    }

    HoverHandler {
        id: hover
        onHoveredChanged: hoverDispatch.restart()
    }
    Timer {
        id: hoverDispatch
        interval: 0
        onTriggered: root.followPointer()
    }
    ToolTip.visible: root.isHovered
    ToolTip.text: NoteCardControls.stopTranscriptionHelp
    ToolTip.delay: 500

    T.AbstractButton {
        id: button
        objectName: "stopTranscriptionPressButton"
        anchors.fill: parent
        focusPolicy: root.takesTab ? Qt.StrongFocus : Qt.ClickFocus
        Accessible.role: Accessible.Button
        Accessible.name: NoteCardControls.stopTranscriptionHelp
        Keys.onReturnPressed: root.action()
        Keys.onEnterPressed: root.action()
        onClicked: root.action()

        background: Rectangle {
            objectName: "stopTranscriptionBackground"
            radius: 6
            antialiasing: true
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.08 * root.hoverAmount)
        }
        // A plain button: no chrome, the label dims while pressed.
        contentItem: Item {
            MurmurSymbol {
                objectName: "stopTranscriptionSymbol"
                anchors.centerIn: parent
                name: "stop.fill"
                size: 10
                font.weight: Font.Normal
                color: Design.colors.mix(Design.colors.secondaryText, Design.colors.primaryText, root.hoverAmount)
            }
        }
        opacity: button.down ? 0.6 : 1

        FocusRing {
            target: button
            visible: button.visualFocus
        }
    }
}
