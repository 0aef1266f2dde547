pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The trailing part of a note's page while the chat is open: the resize
// handle, then the panel, exactly as wide as the stored width. The panel
// slides in from the trailing edge and fades, and leaves the same way.
Item {
    id: root
    required property AIChatPanelHost host
    objectName: "aiChatPanelSlot"
    // 0 while closed, 1 while open; only this animates, so a drag resizes
    // at once.
    property real reveal: root.host.showAIPanel ? 1 : 0
    Behavior on reveal {
        NumberAnimation {
            duration: Design.reduceMotion ? 0 : 200
            easing.type: Easing.InOutQuad
        }
    }
    readonly property real fullWidth: handle.width + root.host.chatPanelWidth
    implicitWidth: root.fullWidth * root.reveal
    visible: root.reveal > 0
    clip: true

    Item {
        id: content
        width: root.fullWidth
        height: root.height
        x: root.fullWidth * (1 - root.reveal)
        opacity: root.reveal

        AIChatResizeHandle {
            id: handle
            height: parent.height
            host: root.host
        }
        // The panel for the shown opening's own state; a new opening makes
        // a new one.
        Item {
            id: panelPlace
            objectName: "aiChatPanelPlace"
            anchors.left: handle.right
            width: root.host.chatPanelWidth
            height: parent.height
            // A Repeater of one: Qt 6.4's Loader refuses the components of
            // a file with bound components.
            Repeater {
                model: root.host.chat !== null ? [root.host.chat] : []
                delegate: TranscriptAIChatView {
                    required property QtObject modelData
                    width: panelPlace.width
                    height: panelPlace.height
                    viewModel: modelData as TranscriptAIChatViewModel
                    onCloseRequested: root.host.closePanel()
                    onOpenLanguageModelsRequested: root.host.openLanguageModels()
                }
            }
        }
    }
}
