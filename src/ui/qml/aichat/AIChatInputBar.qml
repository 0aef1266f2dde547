pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The question field and the send/stop button, bottom-aligned. The field
// grows from one line to four, then scrolls; Return sends. While a reply
// streams the field is off and the button stops the reply.
Item {
    id: root
    required property TranscriptAIChatViewModel viewModel
    objectName: "aiChatInputBar"
    implicitHeight: Math.max(field.height, send.height) + 20

    function focusField() {
        input.forceActiveFocus(Qt.TabFocusReason)
    }

    Flickable {
        id: field
        objectName: "aiChatInputField"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: send.left
        anchors.rightMargin: 6
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        readonly property real lineHeight: metrics.height
        height: Math.min(input.implicitHeight, 4 * field.lineHeight + input.topPadding + input.bottomPadding)
        contentWidth: width
        contentHeight: input.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        FontMetrics {
            id: metrics
            font: input.font
        }
        TextArea.flickable: TextArea {
            id: input
            objectName: "aiChatInput"
            text: root.viewModel.draft
            placeholderText: root.viewModel.inputPlaceholder
            placeholderTextColor: Design.colors.tertiaryText
            enabled: !root.viewModel.isStreaming
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            color: Design.colors.primaryText
            selectionColor: Design.colors.withOpacity(Design.colors.primaryText, 0.25)
            selectedTextColor: Design.colors.primaryText
            padding: 2
            background: null
            activeFocusOnTab: true
            Accessible.name: root.viewModel.inputPlaceholder
            onTextChanged: root.viewModel.draft = input.text
            // The field takes no tab characters: Tab moves on, as everywhere.
            Keys.onTabPressed: event => {
                send.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            Keys.onBacktabPressed: event => {
                input.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
                event.accepted = true
            }
            Keys.onReturnPressed: event => {
                root.viewModel.sendDraft()
                event.accepted = true
            }
            Keys.onEnterPressed: event => {
                root.viewModel.sendDraft()
                event.accepted = true
            }
            // Follows the cursor once the field scrolls.
            onCursorRectangleChanged: {
                if (input.cursorRectangle.y < field.contentY)
                    field.contentY = input.cursorRectangle.y
                else if (input.cursorRectangle.y + input.cursorRectangle.height > field.contentY + field.height)
                    field.contentY = input.cursorRectangle.y + input.cursorRectangle.height - field.height
            }
        }
        FocusRing {
            target: field
            cornerRadius: 4
            visible: input.activeFocus
        }
    }

    PressButton {
        id: send
        objectName: "aiChatSendButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 10
        width: 26
        height: 26
        pressedScale: 0.9
        focusRingRadius: 13
        focusPolicy: Qt.TabFocus
        enabled: root.viewModel.isStreaming || root.viewModel.canSend
        readonly property string label: root.viewModel.isStreaming ? root.viewModel.stopLabel : root.viewModel.sendLabel
        Accessible.role: Accessible.Button
        Accessible.name: send.label
        ToolTip.visible: send.hovered
        ToolTip.text: send.label
        ToolTip.delay: 500
        onClicked: root.viewModel.sendOrStop()
        background: Rectangle {
            objectName: "aiChatSendFill"
            radius: 13
            antialiasing: true
            color: root.viewModel.canSend || root.viewModel.isStreaming
                   ? Design.colors.primaryText : Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
        }
        contentItem: Item {
            MurmurSymbol {
                objectName: "aiChatSendSymbol"
                anchors.centerIn: parent
                name: root.viewModel.isStreaming ? "stop.fill" : "arrow.up"
                size: 12
                font.weight: Font.DemiBold
                color: Design.colors.inverseText
            }
        }
    }
}
