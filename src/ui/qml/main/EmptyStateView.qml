pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// "Ready to transcribe": the state of a library without notes, with a
// breathing ring and the two ways to start.
Item {
    id: root
    required property HomeListViewModel viewModel
    property bool isAnimating: false
    // Where nobody can see the ring (the window minimised or hidden, or the
    // view not shown) its breathing pauses where it is.
    readonly property bool onScreen: root.visible && root.Window.visibility !== Window.Minimized
                                     && root.Window.visibility !== Window.Hidden
    // The ring's breath: 0 at rest (scale 1, opacity 1), 1 at its widest
    // (scale 1.1, opacity 0.5), eased in and out over 2 s each way, forever.
    readonly property real breath: {
        const reach = root.breathMilliseconds < 2000 ? root.breathMilliseconds / 2000
                                                     : (4000 - root.breathMilliseconds) / 2000;
        return reach < 0.5 ? 2 * reach * reach : 1 - Math.pow(-2 * reach + 2, 2) / 2;
    }
    // Where the breath stands in its 4 s cycle.
    property real breathMilliseconds: 0

    // Moves the breath on by that much time.
    function advanceBreath(milliseconds: real) {
        root.breathMilliseconds = (root.breathMilliseconds + Math.max(0, milliseconds)) % 4000;
    }

    objectName: "readyEmptyState"
    Component.onCompleted: root.isAnimating = true

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        spacing: 32

        Item {
            objectName: "readyIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 120
            height: 120
            Accessible.ignored: true
            Rectangle {
                id: ring
                objectName: "readyRing"
                anchors.centerIn: parent
                width: 120
                height: 120
                radius: 60
                color: "transparent"
                border.width: 1
                border.color: Design.colors.withOpacity(Design.colors.primaryText, 0.1)
                scale: root.isAnimating ? 1 + 0.1 * root.breath : 1
                opacity: root.isAnimating ? 1 - 0.5 * root.breath : 1
                // The ring moves 6 points in 2 s: 20 steps a second look as
                // smooth as the display's rate, and the window, which Qt
                // Quick draws whole for every change, is drawn a third as
                // often (under a software renderer each drawing takes a
                // good part of a core). The steps follow the clock, not
                // the count of ticks.
                Timer {
                    id: ringClock
                    objectName: "readyRingClock"
                    property double lastTick: 0
                    interval: 50
                    repeat: true
                    running: root.isAnimating && root.onScreen
                    onRunningChanged: ringClock.lastTick = Date.now()
                    onTriggered: {
                        const now = Date.now();
                        root.advanceBreath(now - ringClock.lastTick);
                        ringClock.lastTick = now;
                    }
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 88
                height: 88
                radius: 44
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.08)
            }
            MurmurSymbol {
                anchors.centerIn: parent
                name: "murmurscribe.waveform"
                size: 36
                font.weight: Font.Light
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.6)
            }
        }

        Column {
            width: parent.width
            spacing: 12
            Text {
                objectName: "readyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.readyTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Design.colors.primaryText
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.readySubtitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Design.colors.secondaryText
                font.pixelSize: 14
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: 14 * 1.2 + 4
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
            Accessible.ignored: true
            FnKeyHint {
                anchors.verticalCenter: parent.verticalCenter
                label: root.viewModel.fnKeyLabel
                enabled: root.viewModel.fnKeyHintEnabled
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.orText
                color: Design.colors.tertiaryText
                font.pixelSize: 12
                Accessible.ignored: true
            }
            RecordButtonHint {
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
