pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The undo toast over a pane, the re-run link, and a popup tied to its
// dismisser, as a speaker view would place them.
Item {
    id: root
    required property SpeakerUndoToastModifier modifier
    required property SpeakerRerunMenu rerun
    required property PopoverDismissThenAct dismisser
    width: 640
    height: 360

    Item {
        objectName: "pane"
        anchors.fill: parent
        SpeakerUndoToast {
            modifier: root.modifier
        }
    }
    SpeakerRerunLink {
        x: 20
        y: 300
        rerun: root.rerun
    }
    Basic.Popup {
        id: popup
        objectName: "mergePopup"
        x: 300
        y: 120
        width: 120
        height: 60
    }
    PopoverDismissal {
        dismisser: root.dismisser
        popup: popup
    }
}
