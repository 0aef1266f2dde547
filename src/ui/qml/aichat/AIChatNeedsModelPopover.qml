pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Shapes
import Murmurscribe.Design
import Murmurscribe.ViewModels

// Under the chat's toolbar entry while no language model is chosen: why the
// panel does not open, and the way to the page where models are chosen. Its
// arrow stands on the entry's bottom edge, pointing at the entry wherever
// the window's margins moved the popover. Escape or a press outside closes
// it and gives the keyboard back to the entry.
MurmurPopup {
    id: root
    required property AIChatPanelHost host
    required property Item anchorButton
    objectName: "aiChatNeedsModelPopover"
    parent: root.anchorButton
    readonly property real arrowHeight: 8
    readonly property real arrowHalfWidth: 8
    // The entry's middle in the popover's frame, kept clear of the rounded
    // corners; set when the popover opens or moves, since a mapping between
    // items binds to neither item's place.
    property real arrowCentre: root.width / 2
    readonly property real arrowInset: 10 + root.arrowHalfWidth
    // Ending just past the entry, so that the arrow can stand under its
    // middle clear of the corner.
    x: Math.min(0, root.anchorButton.width / 2 + root.arrowInset - root.width)
    y: root.anchorButton.height + root.arrowHeight
    function placeArrow() {
        if (!root.background)
            return
        const centre = root.background.mapFromItem(root.anchorButton, root.anchorButton.width / 2, 0).x
        root.arrowCentre = Math.max(root.arrowInset, Math.min(root.width - root.arrowInset, centre))
    }
    onXChanged: root.placeArrow()
    onWidthChanged: root.placeArrow()
    padding: 12
    focus: true
    modal: false
    visible: root.host.needsModelPopoverVisible
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // A turn later, once the popover's item has the keyboard.
    onOpened: {
        root.placeArrow()
        focusButton.restart()
    }
    Timer {
        id: focusButton
        interval: 0
        onTriggered: button.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        root.host.needsModelPopoverVisible = false
        root.anchorButton.forceActiveFocus(Qt.OtherFocusReason)
    }
    background: Item {
        onXChanged: root.placeArrow()
        Rectangle {
            anchors.fill: parent
            radius: 10
            antialiasing: true
            color: Design.colors.appBackground
            border.width: 1
            border.color: Design.colors.subtleBorder
        }
        // Its base lies one pixel inside, over the border, so the border
        // opens where the arrow joins it.
        Shape {
            objectName: "aiChatNeedsModelPopoverArrow"
            x: root.arrowCentre - root.arrowHalfWidth
            y: 1 - root.arrowHeight
            width: 2 * root.arrowHalfWidth
            height: root.arrowHeight
            antialiasing: true
            Accessible.ignored: true
            ShapePath {
                fillColor: Design.colors.appBackground
                strokeColor: Design.colors.subtleBorder
                strokeWidth: 1
                startX: 0
                startY: root.arrowHeight
                PathLine {
                    x: root.arrowHalfWidth
                    y: 0
                }
                PathLine {
                    x: 2 * root.arrowHalfWidth
                    y: root.arrowHeight
                }
            }
        }
    }
    // The popover's own children fill its content item.
    ColumnLayout {
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: root.host.title
        Text {
            objectName: "aiChatNeedsModelText"
            Layout.preferredWidth: 280
            text: root.host.needsModelText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignLeft
            font.pixelSize: 12
            color: Design.colors.primaryText
        }
        SecondaryButton {
            id: button
            objectName: "aiChatNeedsModelButton"
            text: root.host.needsModelButton
            onClicked: root.host.openLanguageModelsFromPopover()
        }
    }
}
