import QtQuick
import Murmurscribe.Ui

// A card's context menu over a list of entries, opened at a point of the
// host, and the ids it reported.
Item {
    id: host
    width: 500
    height: 500
    property var triggered: []
    property bool open: false
    onOpenChanged: {
        if (host.open)
            menu.popupAt(host, 20, 20)
    }

    NoteCardMenu {
        id: menu
        objectName: "menu"
        entries: [
            {kind: "action", id: "copy", name: "Copy Text", symbol: "clipboard", enabled: true},
            {kind: "action", id: "speakers", name: "Identify Speakers", symbol: "person.2", enabled: false,
             help: "Not while recording"},
            {kind: "divider"},
            {kind: "submenu", id: "export", name: "Export As", symbol: "square.and.arrow.up.on.square",
             enabled: true, children: [
                 {kind: "action", id: "export-text", name: "Text", enabled: true},
                 {kind: "action", id: "export-srt", name: "SRT", enabled: false}
             ]},
            {kind: "divider"},
            {kind: "action", id: "delete", name: "Delete", symbol: "trash", destructive: true}
        ]
        onEntryTriggered: id => host.triggered = host.triggered.concat([id])
        onClosed: host.open = false
    }
}
