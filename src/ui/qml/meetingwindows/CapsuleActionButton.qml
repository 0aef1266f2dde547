pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// The filled capsule button of the floating windows (the indicator's Stop):
// one line of text on a capsule in the primary text colour, dimmed
// while pressed. Only the capsule takes clicks. Tab reaches it; Space and
// Return press it.
T.Button {
    id: root

    signal triggered()

    objectName: "capsuleActionButton"
    leftPadding: 10
    rightPadding: 10
    topPadding: 5
    bottomPadding: 5
    implicitWidth: root.implicitContentWidth + root.leftPadding + root.rightPadding
    implicitHeight: root.implicitContentHeight + root.topPadding + root.bottomPadding
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: root.triggered()
    opacity: root.down ? 0.85 : 1

    Accessible.role: Accessible.Button
    Accessible.name: root.text

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = root.height / 2
            if (point.y < 0 || point.y > root.height)
                return false
            const nearest = Math.max(r, Math.min(root.width - r, point.x))
            const dx = point.x - nearest
            const dy = point.y - r
            return dx * dx + dy * dy <= r * r
        }
    }

    contentItem: Text {
        objectName: "capsuleActionButtonLabel"
        text: root.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        // Light text on the dark capsule of the light look; the dark look's
        // capsule is light, so its text takes the window's dark background.
        color: Design.dark ? Design.colors.appBackground : Qt.rgba(250 / 255, 249 / 255, 246 / 255, 1)
        maximumLineCount: 1
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        objectName: "capsuleActionButtonFill"
        radius: root.height / 2
        antialiasing: true
        color: Design.colors.primaryText
    }

    FocusRing {
        target: root
        cornerRadius: root.height / 2
        visible: root.visualFocus
    }
}
