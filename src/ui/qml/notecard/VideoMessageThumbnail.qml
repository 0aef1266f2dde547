pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// The thumbnail button of a video note's card: the video's still image (a
// placeholder while it loads, another when it cannot be read) with a play
// badge. Pressing it opens the note's page.
Item {
    id: root
    property url url
    readonly property bool hasImage: picture.hasImage
    readonly property bool didFailToLoad: picture.didFailToLoad
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    signal action()

    implicitWidth: 144
    implicitHeight: 100

    readonly property real cornerRadius: 10

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered
    ToolTip.text: NoteCardControls.viewFullTranscriptText
    ToolTip.delay: 500

    T.AbstractButton {
        id: button
        objectName: "videoThumbnailButton"
        anchors.fill: parent
        focusPolicy: root.takesTab ? Qt.StrongFocus : Qt.ClickFocus
        Accessible.role: Accessible.Button
        Accessible.name: NoteCardControls.viewFullTranscriptText
        Keys.onReturnPressed: root.action()
        Keys.onEnterPressed: root.action()
        onClicked: root.action()

        // Presses land on the rounded frame only, not in its cut corners.
        containmentMask: QtObject {
            function contains(point: point): bool {
                const r = root.cornerRadius
                if (point.x < 0 || point.y < 0 || point.x > button.width || point.y > button.height)
                    return false
                const cx = Math.min(Math.max(point.x, r), button.width - r)
                const cy = Math.min(Math.max(point.y, r), button.height - r)
                const dx = point.x - cx
                const dy = point.y - cy
                return dx * dx + dy * dy <= r * r
            }
        }

        FocusRing {
            target: button
            cornerRadius: root.cornerRadius
            visible: button.visualFocus
        }
    }

    VideoMessageThumbnailItem {
        id: picture
        objectName: "videoThumbnailPicture"
        anchors.fill: parent
        url: root.url
        placeholderTint: Design.colors.primaryText
    }

    MurmurSymbol {
        objectName: "videoThumbnailPlaceholder"
        anchors.centerIn: parent
        visible: !picture.hasImage
        name: picture.didFailToLoad ? "film" : "video"
        size: 22
        font.weight: Font.Medium
        color: Qt.rgba(1, 1, 1, 0.72)
    }

    // In the lower trailing corner, on the darkened part, so that it never
    // covers the placeholder's symbol in the middle.
    Rectangle {
        objectName: "videoThumbnailPlayBadge"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        width: 28
        height: 28
        radius: 14
        antialiasing: true
        color: Qt.rgba(0, 0, 0, 0.56)
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.26)
        MurmurSymbol {
            anchors.centerIn: parent
            name: "play.fill"
            size: 11
            font.weight: Font.Bold
            color: "white"
        }
    }

    Rectangle {
        objectName: "videoThumbnailOutline"
        anchors.fill: parent
        anchors.margins: -0.25
        radius: root.cornerRadius + 0.25
        color: "transparent"
        border.width: 0.5
        border.color: Qt.rgba(1, 1, 1, 0.12)
        antialiasing: true
    }
}
