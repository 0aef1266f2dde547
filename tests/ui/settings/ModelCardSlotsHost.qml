import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.Ui

// Every trailing control a card can show, side by side, with click counters.
Row {
    id: root
    property int enabledClicks: 0
    property int disabledClicks: 0
    property string subject: "Virevid Small"
    property string help: "Download"
    property bool markShown: true
    spacing: 8
    padding: 8

    ModelCardSlot {
        objectName: "emptySlot"
    }
    ModelCardSlot {
        objectName: "spinnerSlot"
        Basic.BusyIndicator {
            width: 16
            height: 16
            running: true
        }
    }
    ModelCardSlot {
        objectName: "markSlot"
        ModelCardInUseMark {
            visible: root.markShown
        }
    }
    ModelCardSlotButton {
        objectName: "enabledButton"
        systemImage: "arrow.down.circle"
        help: root.help
        subject: root.subject
        tint: "#ff0000"
        onActivated: root.enabledClicks += 1
    }
    ModelCardSlotButton {
        objectName: "disabledButton"
        systemImage: "trash"
        help: "Delete"
        subject: "Virevid Small"
        tint: "#ff0000"
        disabled: true
        onActivated: root.disabledClicks += 1
    }
}
