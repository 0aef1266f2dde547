pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A language of the open list: its pin slot (the globe for the automatic
// choice, a filled star to unpin, an outlined star on hover to pin) and the
// pick button with its checkmark.
FocusScope {
    id: root
    required property int index
    required property string rowName
    required property string slotSymbol
    required property bool isSelected
    required property bool isHovered
    required property bool isPinned
    required property bool isAutomatic
    required property bool dividerAbove
    signal pick(int row)
    signal pinToggled(int row, bool pinned)
    signal rowHovered(int row, bool hovered)

    objectName: "languageRow"
    height: column.implicitHeight

    HoverHandler {
        onHoveredChanged: root.rowHovered(root.index, hovered)
    }
    Column {
        id: column
        width: root.width
        Item {
            visible: root.dividerAbove
            width: column.width
            height: 9
            Rectangle {
                objectName: "languagePinnedDivider"
                x: 12
                y: 4
                width: parent.width - 24
                height: 1
                color: Design.colors.divider
            }
        }
        Item {
            x: 4
            width: column.width - 8
            height: pickButton.implicitHeight
            Rectangle {
                anchors.fill: parent
                radius: 6
                antialiasing: true
                color: root.isHovered || pickButton.visualFocus ? Design.colors.hoverFill : "transparent"
                Behavior on color {
                    enabled: !Design.reduceMotion
                    ColorAnimation {
                        duration: Tokens.hoverAnimation.duration
                        easing: Tokens.hoverAnimation.easing
                    }
                }
            }
            Item {
                id: slot
                x: 8
                width: 28
                height: parent.height
                MurmurSymbol {
                    anchors.centerIn: parent
                    visible: root.isAutomatic
                    name: "globe"
                    size: 12
                    font.weight: Font.Normal
                    color: Design.colors.secondaryText
                }
                PressButton {
                    objectName: root.isPinned ? "languageUnpinButton" : "languagePinButton"
                    anchors.centerIn: parent
                    visible: !root.isAutomatic && root.slotSymbol.length > 0
                    focusPolicy: Qt.NoFocus
                    onClicked: root.pinToggled(root.index, root.isPinned)
                    contentItem: MurmurSymbol {
                        name: root.slotSymbol
                        size: 12
                        color: root.isPinned ? Design.colors.accent
                                             : Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                    }
                }
            }
            DropdownOptionRow {
                id: pickButton
                objectName: "languagePickButton"
                x: slot.x + slot.width
                width: parent.width - x
                leftPadding: 0
                rightPadding: 8
                name: root.rowName
                selected: root.isSelected
                focus: true
                onClicked: root.pick(root.index)
            }
        }
    }
}
