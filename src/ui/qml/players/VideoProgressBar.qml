pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The thin seek bar of the video player's controls: a track, the played part
// and a round thumb that grows while pressed. A press seeks where it ends;
// a plain click is a drag of no length. The screen reader and the keyboard
// reach it as the kit's scrubber, which seeks in 15-second steps.
Item {
    id: root
    required property VideoProgressBarViewModel viewModel

    objectName: "videoProgressBar"
    implicitWidth: 320
    implicitHeight: 24

    Binding {
        target: root.viewModel
        property: "barWidth"
        value: root.width
    }

    // Drawn the same in the light and the dark look: the bar sits on the
    // video's dark gradient.
    Rectangle {
        objectName: "videoProgressTrack"
        anchors.verticalCenter: parent.verticalCenter
        width: root.width
        height: 4
        radius: 2
        color: Qt.rgba(1, 1, 1, 0.28)
        Accessible.ignored: true
    }
    Rectangle {
        objectName: "videoProgressFill"
        anchors.verticalCenter: parent.verticalCenter
        width: root.viewModel.fillWidth
        height: 4
        radius: 2
        color: Design.colors.primaryText
        Accessible.ignored: true
    }
    Rectangle {
        id: thumb
        objectName: "videoProgressThumb"
        anchors.verticalCenter: parent.verticalCenter
        x: root.viewModel.thumbOffset
        width: root.viewModel.thumbDiameter
        height: width
        radius: width / 2
        color: Design.colors.primaryText
        Accessible.ignored: true
        Behavior on width {
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
        // Only the move that comes with a press or its end glides; the
        // thumb follows the playing time and the pointer directly.
        Behavior on x {
            enabled: dragFlip.running
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }
    Timer {
        id: dragFlip
        interval: Tokens.hoverAnimation.duration
    }
    Connections {
        target: root.viewModel
        function onIsDraggingChanged() {
            dragFlip.restart()
        }
    }

    // Under the pointer area, which takes every press: the scrubber is there
    // for the keyboard and the screen reader only.
    VoiceOverScrubber {
        id: scrubber
        objectName: "videoProgressScrubber"
        anchors.fill: parent
        opacity: 0
        currentTime: root.viewModel.currentTime
        duration: root.viewModel.duration
        step: 15
        onSeek: seconds => root.viewModel.scrubberSeek(seconds)
    }
    FocusRing {
        target: root
        cornerRadius: 4
        visible: scrubber.visualFocus
    }

    MouseArea {
        objectName: "videoProgressHitArea"
        anchors.fill: parent
        preventStealing: true
        onPressed: mouse => root.viewModel.dragChanged(mouse.x)
        onPositionChanged: mouse => root.viewModel.dragChanged(mouse.x)
        onReleased: mouse => root.viewModel.dragEnded(mouse.x)
        onCanceled: root.viewModel.dragCancelled()
    }

    Component.onDestruction: root.viewModel.disappear()
}
