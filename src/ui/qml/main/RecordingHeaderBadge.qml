pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The header's "REC" badge while a recording runs. Its dot fades between
// full and dimmed opacity, 0.9 s each way, for as long as the recording is
// not paused and reduce motion is off; paused it is steady and grey.
Row {
    id: root
    required property RecordingControlsViewModel viewModel
    required property bool isPaused
    // 0 bright to 1 dimmed; animated while the badge blinks.
    property real dimmed: 0
    // Only while shown: a hidden badge that blinks on would redraw the
    // window at every frame while nothing records.
    readonly property bool blinks: root.visible && root.viewModel.badgeBlinks(root.isPaused, Design.reduceMotion)
    readonly property color badgeColor: root.isPaused ? Design.colors.secondaryText : Design.colors.accent

    objectName: "recordingHeaderBadge"
    spacing: 7
    Accessible.role: Accessible.StaticText
    Accessible.name: root.viewModel.badgeAccessibilityLabel

    // On appear and on every pause or resume, from the bright dot.
    function restartBlink() {
        blink.stop();
        root.dimmed = 0;
        if (root.blinks)
            blink.start();
    }
    onBlinksChanged: root.restartBlink()
    onIsPausedChanged: root.restartBlink()
    Component.onCompleted: root.restartBlink()

    SequentialAnimation {
        id: blink
        objectName: "recordingHeaderBadgeBlink"
        loops: Animation.Infinite
        NumberAnimation {
            target: root
            property: "dimmed"
            from: 0
            to: 1
            duration: 900
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: root
            property: "dimmed"
            from: 1
            to: 0
            duration: 900
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    Rectangle {
        objectName: "recordingHeaderBadgeDot"
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        antialiasing: true
        color: root.badgeColor
        opacity: root.viewModel.badgeDotOpacity(root.isPaused, root.dimmed)
        Accessible.ignored: true
    }
    Text {
        objectName: "recordingHeaderBadgeText"
        anchors.verticalCenter: parent.verticalCenter
        text: "REC"
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
        color: root.badgeColor
        Accessible.ignored: true
    }
}
