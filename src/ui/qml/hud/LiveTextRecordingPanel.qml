pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The recording capsule grown into a card with the live text above the
// recording row. Built closed when it is to open on screen: the capsule then
// widens into the card and the text fades in as the card nearly reaches its
// size; built open, it stays as it is.
Item {
    id: root
    required property FloatingRecorderViewModel viewModel
    // The recording row, 112 x 36.
    default property alias row: rowHolder.data
    property bool expanded: !root.viewModel.liveTextAnimatesIn
    property bool textVisible: !root.viewModel.liveTextAnimatesIn
    // 0 closed, 1 open; the spring may carry it a little past 1.
    property real openness: root.expanded ? 1 : 0

    readonly property real closedWidth: 112
    readonly property real openWidth: root.viewModel.liveTextWidth + 32

    objectName: "liveTextPanel"
    implicitWidth: root.closedWidth + (root.openWidth - root.closedWidth) * root.openness
    implicitHeight: textHolder.height + rowHolder.height

    Behavior on openness {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: Tokens.springAnimation.duration
            easing: Tokens.springAnimation.easing
        }
    }

    // Opens once the panel is in its window, whose appearance says whether
    // motion is reduced.
    function open() {
        if (root.expanded)
            return;
        root.expanded = true;
        if (Design.reduceMotion)
            root.textVisible = true;
        else
            textDelay.start();
    }
    Timer {
        interval: 0
        running: true
        onTriggered: root.open()
    }

    Timer {
        id: textDelay
        interval: 120
        onTriggered: root.textVisible = true
    }

    InkSurface {
        objectName: "liveTextPanelSurface"
        anchors.fill: parent
        radius: 18 - 2 * Math.min(Math.max(root.openness, 0), 1)
    }

    Item {
        id: textHolder
        objectName: "liveTextHolder"
        width: root.width
        height: Math.max(0, (block.implicitHeight + 4) * root.openness)
        clip: true
        opacity: root.textVisible ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }

        VoiceTypingLiveTextBlock {
            id: block
            viewModel: root.viewModel
            x: 16
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            width: root.viewModel.liveTextWidth
            height: block.implicitHeight
        }
    }

    Item {
        id: rowHolder
        anchors.horizontalCenter: parent.horizontalCenter
        y: textHolder.height
        width: 112
        height: 36
    }
}
