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
    // Where nobody can see the ring (the window minimised or hidden, or
    // another page over the list) its motion pauses where it is: under a
    // software renderer each of its frames redraws the whole window.
    readonly property bool onScreen: root.visible && root.Window.visibility !== Window.Minimized
                                     && root.Window.visibility !== Window.Hidden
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
                anchors.centerIn: parent
                width: 120
                height: 120
                radius: 60
                color: "transparent"
                border.width: 1
                border.color: Design.colors.withOpacity(Design.colors.primaryText, 0.1)
                SequentialAnimation on scale {
                    id: ringScale
                    objectName: "readyRingScale"
                    running: root.isAnimating
                    paused: ringScale.running && !root.onScreen
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 1.1; duration: 2000; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 1.1; to: 1.0; duration: 2000; easing.type: Easing.InOutQuad }
                }
                SequentialAnimation on opacity {
                    id: ringFade
                    objectName: "readyRingFade"
                    running: root.isAnimating
                    paused: ringFade.running && !root.onScreen
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.5; duration: 2000; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.5; to: 1.0; duration: 2000; easing.type: Easing.InOutQuad }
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
                color: Design.colors.primaryText
                font.pixelSize: 20
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.readySubtitle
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
