pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The capsule behind a labelled live-panel button: the floating surface with
// the card fill and a faint hairline. The button takes it as its background,
// insets its label by LivePanelStyle.capsuleHorizontalInset, is
// LivePanelStyle.capsuleHeight high, and sets `hitArea` as its
// containmentMask so that the whole capsule, and only the capsule, takes
// presses.
AdaptiveFloatingGlassSurface {
    id: root
    objectName: "livePanelCapsuleChrome"
    implicitHeight: LivePanelStyle.capsuleHeight
    legacyFill: Design.colors.cardBackground
    legacyBorder: Design.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0.2, 0.17, 0.13, 0.07)

    // Within half the height of the line through the capsule's round ends,
    // in the coordinates of the button it lies behind.
    readonly property QtObject hitArea: QtObject {
        function contains(point: point): bool {
            const radius = root.height / 2
            const nearestX = Math.min(Math.max(point.x, radius), Math.max(radius, root.width - radius))
            const dx = point.x - nearestX
            const dy = point.y - radius
            return dx * dx + dy * dy <= radius * radius
        }
    }
}
