pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One row of the conversation: a question against the trailing edge, or a
// reply against the leading edge under its "AI" header, with a copy button
// under a stored reply that shows while the pointer is over the row. The
// reply row that streams shows the placeholder until text comes. The bubble
// takes the keyboard; the menu key or a right click opens its copies.
Item {
    id: root
    required property TranscriptAIChatViewModel viewModel
    required property int index
    required property string turnId
    required property bool isAssistant
    required property string content
    required property bool isStoredReply
    required property bool isPlaceholder
    required property bool isHovered
    required property bool isCopied
    // Asks the panel to open the bubble's menu at a point of `item`.
    signal menuRequested(Item item, real x, real y, string content, bool isAssistant)

    implicitHeight: column.implicitHeight

    // The whole row, its empty parts included.
    HoverHandler {
        onHoveredChanged: root.viewModel.handleRowHover(hovered, root.isStoredReply, root.turnId)
    }

    Column {
        id: column
        spacing: 4
        width: root.width
        AIChatAssistantHeader {
            visible: root.isAssistant
            label: root.viewModel.assistantLabel
        }
        Item {
            width: parent.width
            height: bubble.height
            // Not a FocusScope: Qt 6.4's backward Tab chain passes over a
            // focus scope that holds the focus, so Shift+Tab from a reply's
            // first link skipped the reply itself.
            Item {
                id: bubble
                objectName: root.isPlaceholder ? "aiChatPlaceholder"
                                               : root.isAssistant ? "aiChatReplyBubble" : "aiChatQuestionBubble"
                readonly property real maximumWidth: parent.width
                x: root.isAssistant ? 0 : parent.width - width
                width: root.isAssistant ? parent.width
                                        : Math.min(bubble.maximumWidth, questionText.implicitWidth + 24)
                height: (root.isPlaceholder ? placeholder.implicitHeight
                         : root.isAssistant ? replyText.implicitHeight : questionText.implicitHeight) + 18
                activeFocusOnTab: !root.isPlaceholder
                Accessible.role: Accessible.StaticText
                Accessible.name: root.isPlaceholder ? root.viewModel.generatingText : root.content
                Keys.onPressed: event => {
                    const opens = event.key === Qt.Key_Menu
                                  || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
                    if (!opens || root.isPlaceholder)
                        return
                    root.menuRequested(bubble, 12, bubble.height / 2, root.content, root.isAssistant)
                    event.accepted = true
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: !root.isPlaceholder
                    onTapped: eventPoint => root.menuRequested(bubble, eventPoint.position.x,
                                                               eventPoint.position.y, root.content, root.isAssistant)
                }
                AIChatBubbleShape {
                    anchors.fill: parent
                    assistant: root.isAssistant
                    fillColor: root.isAssistant ? Design.colors.withOpacity(Design.colors.messageBackground, 0.6)
                                                : Design.colors.withOpacity(Design.colors.primaryText, 0.15)
                }
                WorkingCardSheen {
                    anchors.fill: parent
                    visible: root.isPlaceholder
                    cornerRadius: 12
                }
                Text {
                    id: placeholder
                    objectName: "aiChatGenerating"
                    visible: root.isPlaceholder
                    x: 12
                    y: 9
                    text: root.viewModel.generatingText
                    font.pixelSize: 14
                    color: Design.colors.secondaryText
                    Accessible.ignored: true
                }
                SimpleMarkdownText {
                    id: replyText
                    objectName: "aiChatReplyText"
                    visible: root.isAssistant && !root.isPlaceholder
                    x: 12
                    y: 9
                    width: parent.width - 24
                    markdown: root.isAssistant ? root.content : ""
                    textColor: Design.colors.messageText
                    fontPointSize: 14
                    linkOpener: root.viewModel.linkOpener
                    Accessible.ignored: true
                }
                TextEdit {
                    id: questionText
                    objectName: "aiChatQuestionText"
                    visible: !root.isAssistant
                    x: 12
                    y: 9
                    width: Math.min(implicitWidth, bubble.maximumWidth - 24)
                    text: root.content
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    // The replies' size, so both sides of the chat read alike.
                    font.pixelSize: 14
                    color: Design.colors.messageText
                    selectionColor: Design.colors.withOpacity(Design.colors.primaryText, 0.25)
                    selectedTextColor: Design.colors.messageText
                    activeFocusOnTab: false
                    Accessible.ignored: true
                }
                // Only while the bubble itself has the keyboard: a link
                // inside it shows its own ring.
                FocusRing {
                    target: bubble
                    cornerRadius: 12
                    visible: bubble.activeFocus && bubble.Window.activeFocusItem === bubble
                }
            }
        }
        Item {
            visible: root.isStoredReply
            width: parent.width
            height: 22
            PressButton {
                id: copy
                objectName: "aiChatCopyButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                padding: 5
                focusPolicy: Qt.NoFocus
                // Hidden and inert until the pointer is over the row; the
                // bubble's menu copies from the keyboard.
                opacity: root.isHovered ? 1 : 0
                enabled: root.isHovered
                Accessible.ignored: !root.isHovered
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.copyTextLabel
                ToolTip.visible: copy.hovered && root.isHovered
                ToolTip.text: root.viewModel.copyTextLabel
                ToolTip.delay: 500
                onClicked: root.viewModel.copyReply(root.content, root.turnId)
                contentItem: Item {
                    implicitWidth: 13
                    implicitHeight: 13
                    MurmurSymbol {
                        objectName: "aiChatCopySymbol"
                        anchors.centerIn: parent
                        name: root.isCopied ? "clipboard.fill" : "clipboard"
                        size: 11
                        font.weight: Font.Medium
                        color: root.isCopied ? Design.colors.primaryText : Design.colors.secondaryText
                        Behavior on color {
                            ColorAnimation {
                                duration: 150
                                easing.type: Easing.OutCubic
                            }
                        }
                    }
                }
            }
        }
    }
}
