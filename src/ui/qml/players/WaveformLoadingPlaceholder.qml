pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// Grey bars of random height while the waveform loads. Once shown they pulse
// for as long as they show, forth and back between their first heights at
// 30 % and a second set at 60 %. The row keeps its width (5 points a bar);
// the waveform area centres and clips it.
Row {
    id: root
    required property WaveformPlayerViewModel viewModel
    property bool isAnimating: false
    readonly property var restHeights: root.viewModel.placeholderBarHeights()
    property var pulseHeights: []
    // 0 at the first heights, 1 at the second.
    property real pulse: 0

    objectName: "waveformLoadingPlaceholder"
    spacing: 2
    height: 28

    Component.onCompleted: {
        root.pulseHeights = root.viewModel.placeholderBarHeights()
        root.isAnimating = true
    }

    SequentialAnimation {
        running: root.isAnimating
        loops: Animation.Infinite
        NumberAnimation {
            target: root
            property: "pulse"
            to: 1
            duration: 800
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: root
            property: "pulse"
            to: 0
            duration: 800
            easing.type: Easing.InOutQuad
        }
    }

    Repeater {
        model: root.viewModel.placeholderBarCount
        Rectangle {
            required property int index
            readonly property real restHeight: root.restHeights[index] ?? 8
            readonly property real pulseHeight: root.pulseHeights[index] ?? restHeight
            y: (root.height - height) / 2
            width: 3
            height: restHeight + (pulseHeight - restHeight) * root.pulse
            radius: 1.5
            color: Design.colors.waveformUnplayed
            opacity: 0.3 + 0.3 * root.pulse
        }
    }
}
