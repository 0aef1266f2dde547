pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Laid over the cue list: while following is paused and the video plays,
// the back-to-current pill stands at the list's top edge (pointing up) or
// its bottom edge, and fades and slides in from that edge. It hides as soon
// as playback stops or pauses. The page binds the player's state.
Item {
    id: root
    property bool isPlaying: false
    property bool isPaused: false
    property bool isFollowPaused: false
    property bool pointsUp: false
    signal activated()

    readonly property bool shown: root.isFollowPaused && root.isPlaying && !root.isPaused

    BackToCurrentPill {
        id: pill
        objectName: "videoBackToCurrentPill"
        readonly property real restingY: root.pointsUp ? 12 : root.height - pill.height - 16
        property real slide: root.shown ? 0 : (root.pointsUp ? -16 : 16)
        pointsUp: root.pointsUp
        anchors.horizontalCenter: parent.horizontalCenter
        y: pill.restingY + pill.slide
        opacity: root.shown ? 1 : 0
        visible: root.shown || pill.opacity > 0
        enabled: root.shown
        onActivated: root.activated()
        Behavior on opacity {
            NumberAnimation {
                duration: Design.reduceMotion ? 0 : 300
                easing.type: Easing.OutCubic
            }
        }
        Behavior on slide {
            NumberAnimation {
                duration: Design.reduceMotion ? 0 : 300
                easing.type: Easing.OutCubic
            }
        }
    }
}
