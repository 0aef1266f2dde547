pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// An icon button of the note card's action rows: a symbol in a 28-point
// square that shows a soft fill under the pointer. The help text is both its
// tooltip and what the screen reader says.
Item {
    id: root
    property string icon
    property bool isActive: false
    property string help
    property bool isDisabled: false
    property bool isDestructive: false
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    // Follows the pointer one turn of the event loop later, and changes only
    // when the pointer really came or went.
    property bool isHovered: false
    signal action()

    implicitWidth: 28
    implicitHeight: 28

    // 0 to 1 with the hover; only the hover animates, not a change of the
    // window's appearance.
    property real hoverAmount: root.isHovered ? 1 : 0
    Behavior on hoverAmount {
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }
    readonly property color symbolColor: Design.colors.mix(
        NoteCardControls.actionIconSymbolColor(root.isActive, root.isDisabled, root.isDestructive, false, Design.dark),
        NoteCardControls.actionIconSymbolColor(root.isActive, root.isDisabled, root.isDestructive, true, Design.dark),
        root.hoverAmount)

    function followPointer() {
        if (hover.hovered !== root.isHovered)
            root.isHovered = hover.hovered
    }

    // On the wrapper, so a disabled button still tracks the pointer and
    // explains itself.
    HoverHandler {
        id: hover
        onHoveredChanged: hoverDispatch.restart()
    }
    Timer {
        id: hoverDispatch
        interval: 0
        onTriggered: root.followPointer()
    }
    ToolTip.visible: root.isHovered && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500

    PressButton {
        objectName: "actionIconPressButton"
        anchors.fill: parent
        pressedScale: 0.9
        // Tab reaches it; a click leaves the keyboard where it was (on the
        // list), as the play button does.
        focusPolicy: root.takesTab ? Qt.TabFocus : Qt.NoFocus
        enabled: !root.isDisabled
        Accessible.role: Accessible.Button
        Accessible.name: root.help
        onClicked: root.action()

        background: Rectangle {
            objectName: "actionIconBackground"
            radius: 6
            antialiasing: true
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.08 * root.hoverAmount)
        }
        contentItem: Item {
            MurmurSymbol {
                objectName: "actionIconSymbol"
                anchors.centerIn: parent
                name: root.icon
                size: 13
                font.weight: Font.Medium
                color: root.symbolColor
            }
        }
    }
}
