pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The speaker button's popover: the button's title, why speakers cannot be
// identified now or what a run prepares by itself, and the one action that
// helps (locate or restore the audio, retry), or a small progress indicator
// while the audio is restored. Escape closes it and gives the keyboard back
// to the button.
MurmurPopup {
    id: root
    required property DetailedTranscriptionViewModel viewModel
    required property Item anchorButton
    readonly property DetailPageSpeakers tools: root.viewModel.speakerTools
    objectName: "detailSpeakerPopover"
    parent: root.anchorButton
    x: Math.min(0, root.anchorButton.width - root.width)
    y: root.anchorButton.height + 4
    padding: 14
    focus: true
    modal: false
    visible: root.viewModel.showSpeakerCapabilityPopover && root.tools !== null
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // A turn later, once the popover's item has the keyboard.
    onOpened: focusAction.restart()
    Timer {
        id: focusAction
        interval: 0
        onTriggered: {
            if (action.visible)
                action.forceActiveFocus(Qt.TabFocusReason)
        }
    }
    onClosed: {
        root.viewModel.showSpeakerCapabilityPopover = false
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
        id: column
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: root.viewModel.speakerTitle
        Text {
            objectName: "detailSpeakerPopoverHeading"
            text: root.viewModel.speakerTitle
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
        }
        Text {
            objectName: "detailSpeakerPopoverMessage"
            Layout.preferredWidth: 280
            text: root.tools ? root.tools.popoverMessage : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
        }
        RowLayout {
            visible: root.tools !== null && root.tools.popoverAction !== DetailPageSpeakers.NoAction
            Layout.alignment: Qt.AlignHCenter
            BusyIndicator {
                id: busy
                objectName: "detailSpeakerPopoverProgress"
                visible: root.tools !== null && root.tools.popoverAction === DetailPageSpeakers.ProgressAction
                running: busy.visible
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
            }
            SecondaryButton {
                id: action
                objectName: "detailSpeakerPopoverAction"
                focusPolicy: Qt.StrongFocus
                visible: root.tools !== null && root.tools.popoverActionTitle.length > 0
                text: root.tools ? root.tools.popoverActionTitle : ""
                onClicked: {
                    if (root.tools)
                        root.tools.triggerPopoverAction()
                }
            }
        }
    }
}
