pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Design
import Murmurscribe.Ui

// The level meter of the recording row: a status dot and seven bars. The
// bars are stepped once a display frame, at most 60 times a second (20 with
// reduced motion), and only while the window shows: a hidden panel costs
// nothing and keeps its last frame drawn.
Item {
    id: root
    required property FloatingAudioLevelState levelState
    property bool processing: false

    enum DotKind { Live, Silent, Processing }

    readonly property bool reduceMotion: Design.reduceMotion
    // The raw level decides the dot, before the meter clamps it.
    readonly property int dotKind: root.processing ? VoiceTypingMeterView.DotKind.Processing
                                                   : root.levelState.level > 0.03 ? VoiceTypingMeterView.DotKind.Live
                                                                                  : VoiceTypingMeterView.DotKind.Silent
    // X11 tells nothing of a covered window, so only a hidden or minimised
    // one stops the meter.
    readonly property bool windowVisible: root.Window.window !== null && root.Window.visibility !== Window.Hidden
                                          && root.Window.visibility !== Window.Minimized
    // The slot of the last frame: one frame per interval at most, whatever
    // the display's rate.
    property real lastFrameSlot: -1

    function advance() {
        const meter = root.levelState.meter;
        const now = meter.currentTime();
        const slot = Math.floor(now / (root.reduceMotion ? 0.05 : 1 / 60));
        if (slot === root.lastFrameSlot)
            return;
        root.lastFrameSlot = slot;
        bars.frame = meter.nextFrame(root.levelState.level, root.processing, root.reduceMotion, now);
    }

    objectName: "voiceTypingMeterView"
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.ignored: true
    Component.onCompleted: root.advance()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Rectangle {
            objectName: "voiceTypingMeterDot"
            anchors.verticalCenter: parent.verticalCenter
            width: 6
            height: 6
            radius: 3
            color: root.dotKind === VoiceTypingMeterView.DotKind.Processing ? Design.colors.hudSecondaryText
                 : root.dotKind === VoiceTypingMeterView.DotKind.Live ? Design.colors.accent
                 : Design.colors.warningOrange

            Behavior on color {
                enabled: !root.reduceMotion
                ColorAnimation {
                    duration: 250
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
                }
            }
        }
        VoiceTypingMeterBars {
            id: bars
            objectName: "voiceTypingMeterBars"
            anchors.verticalCenter: parent.verticalCenter
            color: Design.colors.hudText
        }
    }

    FrameAnimation {
        objectName: "voiceTypingMeterAnimation"
        running: root.windowVisible
        onTriggered: root.advance()
    }
}
