import QtQuick
import Murmurscribe.Ui

// A card's screen-reader element inside a list, with a named child of its
// own and one deeper down, and what it reported.
Item {
    id: host
    width: 300
    height: 200
    Accessible.role: Accessible.List
    Accessible.name: "Notes"
    property var triggered: []
    property int pressed: 0

    NoteCardAccessible {
        objectName: "card"
        width: 300
        height: 120
        label: "Standup, 9:30"
        value: "We agreed on the plan."
        actions: [
            {id: "open", name: "View Full Transcript"},
            {id: "copy", name: "Copy Text"},
            {id: "delete", name: "Delete"}
        ]
        onActionTriggered: id => host.triggered = host.triggered.concat([id])
        onDefaultActionTriggered: host.pressed += 1

        Text {
            text: "We agreed on the plan."
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            y: 40
            width: 100
            height: 30
            Rectangle {
                anchors.fill: parent
                Accessible.role: Accessible.Button
                Accessible.name: "Play"
            }
        }
    }
}
