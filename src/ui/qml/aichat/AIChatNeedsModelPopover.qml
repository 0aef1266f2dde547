pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// Under the chat's toolbar entry while no language model is chosen: why the
// panel does not open, and the way to the page where models are chosen.
// Escape or a press outside closes it and gives the keyboard back to the
// entry.
MurmurPopup {
    id: root
    required property AIChatPanelHost host
    required property Item anchorButton
    objectName: "aiChatNeedsModelPopover"
    parent: root.anchorButton
    x: Math.min(0, root.anchorButton.width - root.width)
    y: root.anchorButton.height + 4
    padding: 12
    focus: true
    modal: false
    visible: root.host.needsModelPopoverVisible
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // A turn later, once the popover's item has the keyboard.
    onOpened: focusButton.restart()
    Timer {
        id: focusButton
        interval: 0
        onTriggered: button.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: {
        root.host.needsModelPopoverVisible = false
        root.anchorButton.forceActiveFocus(Qt.OtherFocusReason)
    }
    background: Rectangle {
        radius: 10
        antialiasing: true
        color: Design.colors.appBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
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
