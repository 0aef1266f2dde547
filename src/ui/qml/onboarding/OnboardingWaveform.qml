pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// 24 bars that follow the microphone while live, flat and grey otherwise.
// It holds the level meter only while it is on screen.
Item {
    id: root
    required property OnboardingWaveformViewModel viewModel
    readonly property OnboardingPalette colors: OnboardingPalette {}
    objectName: "onboardingWaveform"
    implicitWidth: bars.implicitWidth
    implicitHeight: 64
    Accessible.ignored: true

    Component.onCompleted: root.viewModel.setOnScreen(true)
    Component.onDestruction: root.viewModel.setOnScreen(false)

    Row {
        id: bars
        anchors.centerIn: parent
        spacing: 4
        Repeater {
            model: 24
            Rectangle {
                required property int index
                objectName: "waveformBar"
                width: 4
                radius: 2
                anchors.verticalCenter: parent.verticalCenter
                height: root.viewModel.isLive ? root.viewModel.heights[index] : 4
                color: root.viewModel.isLive ? root.colors.accentGreen : root.colors.withOpacity(root.colors.secondaryInk, 0.3)
                Behavior on height {
                    enabled: root.viewModel.isLive && !Design.reduceMotion
                    NumberAnimation { duration: 80; easing.type: Easing.OutQuad }
                }
            }
        }
    }
}
