import QtQuick
import Murmurscribe.Ui

// The more-actions button with room below for its menu, and the ids its
// menu reported.
Item {
    id: host
    width: 320
    height: 400
    property var triggered: []

    MoreActionsButton {
        objectName: "moreActions"
        x: 20
        y: 20
        help: "More Actions"
        entries: [
            {kind: "action", id: "edit", name: "Edit transcription", symbol: "pencil"},
            {kind: "divider"},
            {kind: "action", id: "delete", name: "Delete", symbol: "trash", destructive: true}
        ]
        onEntryTriggered: id => host.triggered = host.triggered.concat([id])
    }
}
