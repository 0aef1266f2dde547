import QtQuick
import Murmurscribe.Ui

// Room around the buttons, so the pointer can leave them inside the window.
Item {
    width: 120
    height: 60
    ActionIconButton {
        objectName: "actionIconButton"
        x: 10
        y: 10
        icon: "trash"
        help: "Delete"
    }
    StopTranscriptionButton {
        objectName: "stopTranscriptionButton"
        x: 60
        y: 10
    }
}
