pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The face of a long note's button that opens its page: "View Full
// Transcript" on a floating capsule. Only the capsule takes presses: a button
// that shows it sets `containmentMask` to it.
Item {
    id: root

    implicitWidth: label.implicitWidth + 2 * 16
    implicitHeight: label.implicitHeight + 2 * 7
    containmentMask: QtObject {
        function contains(point: point): bool {
            const radius = Math.min(root.width, root.height) / 2
            const cx = Math.min(Math.max(point.x, radius), root.width - radius)
            const cy = root.height / 2
            const dx = point.x - cx
            const dy = point.y - cy
            return point.x >= 0 && point.x <= root.width && dx * dx + dy * dy <= radius * radius
        }
    }

    AdaptiveFloatingGlassSurface {
        objectName: "viewFullTranscriptSurface"
        anchors.fill: parent
        legacyFill: Design.colors.cardBackground
        legacyBorder: Design.colors.glassBorder
    }

    Text {
        id: label
        objectName: "viewFullTranscriptText"
        anchors.centerIn: parent
        text: NoteCardControls.viewFullTranscriptText
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Design.colors.primaryText
    }
}
