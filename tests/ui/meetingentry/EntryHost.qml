import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// The capsule and the list button below a button that comes first in the
// Tab order, over models the test injects.
Rectangle {
    id: root
    property MeetingEntryModel entryModel: null
    property MeetingManualStartModel manualModel: null
    width: 480
    height: 160
    color: Design.colors.appBackground

    Column {
        objectName: "hostColumn"
        width: parent.width
        spacing: 8
        PressButton {
            objectName: "before"
            contentItem: Text {
                text: "Before"
            }
        }
        MeetingEntrySlot {
            width: parent.width
            model: root.entryModel
        }
        MeetingListStartButton {
            model: root.manualModel
        }
    }
}
