pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.Ui

// The labelled stop button beside the add-marker button: the stop glyph and
// "Stop Recording" on the panel's capsule chrome, washed with a faint red
// while the pointer is over it. It shrinks to 0.96 while pressed; Space and
// Return press it as a click does. The screen reader reads its text once.
PressButton {
    id: root
    signal triggered()
    // Whether the pointer is over the button; only setHovered changes it.
    property bool isHovered: false
    // 0 to 1 with the hover, eased in and out over 0.15 s, so the wash fades.
    property real hoverAmount: root.isHovered ? 1 : 0
    Behavior on hoverAmount {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: 150
            easing: Tokens.standardAnimation.easing
        }
    }
    function setHovered(hovered: bool) {
        root.isHovered = hovered
    }

    objectName: "stopRecordingButton"
    text: StopRecordingButtonTexts.stopRecording
    pressedScale: 0.96
    focusRingRadius: root.height / 2
    // The capsule's inset, 4 less before the glyph: the disc carries its own
    // round margin.
    leftPadding: LivePanelStyle.capsuleHorizontalInset - 4
    rightPadding: LivePanelStyle.capsuleHorizontalInset
    topPadding: 0
    bottomPadding: 0
    implicitHeight: LivePanelStyle.capsuleHeight
    implicitWidth: root.leftPadding + root.rightPadding + 13 + 7 + Math.ceil(labelMetrics.advanceWidth)
    // The capsule takes presses, not the corners of its box.
    containmentMask: (root.background as LivePanelCapsuleChrome)?.hitArea ?? null
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    ToolTip.visible: root.hovered
    ToolTip.text: root.text
    ToolTip.delay: 500
    onHoveredChanged: root.setHovered(root.hovered)
    onClicked: root.triggered()

    TextMetrics {
        id: labelMetrics
        font: LivePanelStyle.controlFont
        text: root.text
    }
    // No ids inside: Qt Quick Controls create these late, and an id would
    // make them be created at once.
    contentItem: Row {
        spacing: 7
        LivePanelStopGlyph {
            anchors.verticalCenter: parent.verticalCenter
            diameter: 13
        }
        Text {
            objectName: "stopRecordingButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            // One line, shortened at its end when the capsule is narrower
            // than a long translation.
            width: Math.max(0, Math.min(implicitWidth, root.availableWidth - 13 - 7))
            text: root.text
            textFormat: Text.PlainText
            font: LivePanelStyle.controlFont
            color: LivePanelStyle.primaryText(Design.colors)
            maximumLineCount: 1
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    background: LivePanelCapsuleChrome {
        // Over the capsule's fill, under the label; it takes no presses.
        Rectangle {
            objectName: "stopRecordingHoverWash"
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: LivePanelStyle.recordingRed(Design.colors)
            opacity: 0.1 * root.hoverAmount
        }
    }
}
