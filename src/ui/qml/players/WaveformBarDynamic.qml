pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// One bar of the waveform, as tall as its level says. Its colour fades
// between unplayed and played as the playback passes it, reduced motion or
// not; a change of appearance switches it at once.
Rectangle {
    id: root
    property bool isPlayed: false
    property color playedColor: Design.colors.waveformPlayed
    property color unplayedColor: Design.colors.waveformUnplayed
    property real playedAmount: root.isPlayed ? 1 : 0

    radius: 1.5
    color: Design.colors.mix(root.unplayedColor, root.playedColor, root.playedAmount)
    Behavior on playedAmount {
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }
}
