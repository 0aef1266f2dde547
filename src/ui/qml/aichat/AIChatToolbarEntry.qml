pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The toolbar entry of the chat beside the transcript: it opens and closes
// the panel while a language model is chosen, and otherwise shows, under
// itself, why it cannot.
ActionIconButton {
    id: root
    required property AIChatPanelHost host
    objectName: "aiChatToolbarEntry"
    icon: root.host.entrySymbol
    help: root.host.title
    // Drawn in the primary text colour while the panel is open.
    isActive: root.host.showAIPanel
    Accessible.role: Accessible.Button
    Accessible.name: root.host.title
    Accessible.selected: root.host.showAIPanel
    onAction: root.host.pressEntry()

    AIChatNeedsModelPopover {
        host: root.host
        anchorButton: root
    }
}
