pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The adjustable element that stands in for a custom playback scrubber for
// the screen reader and the keyboard: a slider over the media's length,
// moved by its step, that seeks through `seek` and never past the end.
Slider {
    id: root
    property real currentTime: 0
    property real duration: 0
    property real step: 15
    readonly property PlaybackScrubberRules rules: PlaybackScrubberRules {
        currentTime: root.currentTime
        duration: root.duration
        step: root.step
    }
    // The position the user moved to, in seconds.
    signal seek(real seconds)

    from: 0
    to: root.rules.upperBound
    stepSize: root.rules.effectiveStep
    value: root.rules.displayedValue
    enabled: root.rules.enabled
    focusPolicy: Qt.StrongFocus
    live: true
    Accessible.name: root.rules.accessibilityLabel
    // The spoken position changes with the playback: fed in C++, not read by
    // a binding as a new string each time.
    StringFeed {
        source: root.rules
        sourceProperty: "accessibilityValue"
        target: root
        targetProperty: "Accessible.description"
    }
    onMoved: root.seek(root.rules.seekTarget(root.value))

    background: Rectangle {
        x: root.leftPadding
        y: root.topPadding + root.availableHeight / 2 - height / 2
        implicitWidth: 200
        implicitHeight: 4
        width: root.availableWidth
        height: 4
        radius: 2
        color: Design.colors.controlFill
        Rectangle {
            width: root.visualPosition * parent.width
            height: parent.height
            radius: 2
            color: Design.colors.primaryText
        }
    }
    handle: Rectangle {
        x: root.leftPadding + root.visualPosition * (root.availableWidth - width)
        y: root.topPadding + root.availableHeight / 2 - height / 2
        implicitWidth: 14
        implicitHeight: 14
        radius: 7
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    FocusRing {
        target: root
        cornerRadius: 4
        visible: root.visualFocus
    }
}
