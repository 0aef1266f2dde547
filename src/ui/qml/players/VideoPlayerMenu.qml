pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// A menu of the video player, in the window's look. Opening and closing
// are told to the player, which keeps its controls up meanwhile.
Basic.Menu {
    id: root
    signal trackingBegan()
    signal trackingEnded()

    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    onOpened: root.trackingBegan()
    onClosed: root.trackingEnded()
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 20
        radius: 8
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }
    delegate: VideoPlayerMenuItem {}
}
