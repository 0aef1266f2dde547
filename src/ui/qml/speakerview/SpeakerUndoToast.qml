pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The undo toast of speaker edits, over the top of the content it lies on:
// 12 points from the top, at least 16 from either side. A new record brings
// in a fresh toast, sliding in from the top edge as it fades in (only
// fading with reduced motion); Undo takes it away before the edit is undone.
Item {
    id: root
    required property SpeakerUndoToastModifier modifier
    objectName: "speakerUndoToast"
    anchors.fill: parent
    z: 6

    // The record the toast shows, kept while it fades out.
    property string shownId
    property string shownMessage
    readonly property bool shown: root.modifier.shown
    onShownChanged: root.take()
    Component.onCompleted: root.take()
    Connections {
        target: root.modifier
        function onUndoChanged() { root.take() }
    }
    function take() {
        if (!root.modifier.shown)
            return
        if (root.modifier.recordId !== root.shownId) {
            // A fresh toast: it starts again from above the top edge, at once.
            toast.jumps = true
            toast.slide = Design.reduceMotion ? 0 : -(toast.height + 12)
            toast.opacity = 0
            toast.jumps = false
        }
        root.shownId = root.modifier.recordId
        root.shownMessage = root.modifier.message
        toast.slide = 0
        toast.opacity = 1
    }
    Binding {
        when: !root.modifier.shown
        toast.opacity: 0
        toast.slide: Design.reduceMotion ? 0 : -(toast.height + 12)
    }

    MurmurToast {
        id: toast
        property real slide: 0
        // Set while a new record puts the toast back to its entry point.
        property bool jumps: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12 + toast.slide
        visible: toast.opacity > 0
        enabled: root.modifier.shown
        proposedWidth: Math.max(0, root.width - 32)
        message: root.shownMessage
        actionTitle: root.modifier.actionTitle
        hasAction: true
        actionAccessibilityIdentifier: "speakerUndo.button"
        textSize: 13
        maxWidth: 520
        onActionTriggered: root.modifier.triggerUndo()

        // The spring of a new or leaving record; none with reduced motion,
        // which still fades.
        Behavior on slide {
            enabled: !Design.reduceMotion && !toast.jumps
            NumberAnimation {
                duration: 300
                easing.type: Easing.OutCubic
            }
        }
        Behavior on opacity {
            enabled: !toast.jumps
            NumberAnimation {
                duration: Design.reduceMotion ? 150 : 300
                easing.type: Easing.OutCubic
            }
        }
    }
}
