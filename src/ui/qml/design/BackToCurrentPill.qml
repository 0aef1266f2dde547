pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The floating capsule that takes a page following playback back to the
// playing sentence after the user scrolled away; its chevron points towards
// that sentence. The screen reader reads it as one button.
PressButton {
    id: root
    // The playing sentence is above the visible part.
    property bool pointsUp: false
    signal activated()

    objectName: root.pointsUp ? "backToCurrent.up" : "backToCurrent.down"
    pressedScale: 0.96
    horizontalPadding: 16
    verticalPadding: 0
    implicitHeight: Math.max(32, root.implicitContentHeight + root.topPadding + root.bottomPadding)
    Accessible.role: Accessible.Button
    Accessible.name: Tokens.backToCurrentText
    onClicked: root.activated()

    // Presses land on the capsule only, not on the corners of its box:
    // within half the height of the line through its two round ends.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const radius = root.height / 2
            const nearestX = Math.min(Math.max(point.x, radius), Math.max(radius, root.width - radius))
            const dx = point.x - nearestX
            const dy = point.y - radius
            return dx * dx + dy * dy <= radius * radius
        }
    }

    contentItem: Row {
        spacing: 6
        MurmurSymbol {
            objectName: "backToCurrentSymbol"
            anchors.verticalCenter: parent.verticalCenter
            name: root.pointsUp ? "chevron.up" : "chevron.down"
            size: 11
            color: Design.colors.primaryText
        }
        Text {
            objectName: "backToCurrentLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: Tokens.backToCurrentText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
    }

    background: AdaptiveFloatingGlassSurface {
        legacyFill: Design.colors.cardBackground
        legacyBorder: Design.colors.glassBorder
    }
}
