pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The main window's meeting start capsule, while its model offers it: inset
// 16 points at the sides, 8 above and 4 below. It fades in and out over
// 0.2 s, at once under reduce motion, and while hidden takes no space.
Item {
    id: root
    // The capsule's model: the process's one as the main window hands it
    // down, or one a test or a preview injects. None: nothing shows.
    property MeetingEntryModel model: null
    readonly property bool shows: root.model !== null && root.model.isVisible
    // 0 hidden, 1 shown; the fade and the room the capsule takes follow it.
    property real shownAmount: root.shows ? 1 : 0
    Behavior on shownAmount {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }

    objectName: "meetingEntrySlot"
    implicitWidth: capsule.implicitWidth + 32
    implicitHeight: (8 + capsule.implicitHeight + 4) * root.shownAmount
    clip: root.shownAmount < 1

    PressButton {
        id: capsule
        objectName: "meetingEntryCapsule"
        x: (root.width - capsule.width) / 2
        y: 8
        width: Math.min(capsule.implicitWidth, Math.max(0, root.width - 32))
        opacity: root.shownAmount
        visible: capsule.opacity > 0
        // A fading capsule is no longer there to press.
        enabled: root.shows
        pressedScale: 0.96
        focusRingRadius: capsule.height / 2
        leftPadding: LivePanelStyle.capsuleHorizontalInset
        rightPadding: LivePanelStyle.capsuleHorizontalInset
        topPadding: 0
        bottomPadding: 0
        implicitHeight: LivePanelStyle.capsuleHeight
        // The capsule takes presses, not the corners of its box.
        containmentMask: (capsule.background as LivePanelCapsuleChrome)?.hitArea ?? null
        // The glyph, its gap and the text side by side; from the label's
        // natural width, so that a narrow slot shortens the text rather than
        // the capsule's own sizing.
        readonly property real glyphSpace: Math.ceil(glyphMetrics.advanceWidth) + 6
        implicitWidth: capsule.leftPadding + capsule.rightPadding + capsule.glyphSpace
                       + Math.ceil(labelMetrics.advanceWidth)
        Accessible.role: Accessible.Button
        Accessible.name: root.model ? root.model.text : ""
        onClicked: root.model.start()

        TextMetrics {
            id: glyphMetrics
            font.family: Tokens.symbolFontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            text: Tokens.symbol("video.fill")
        }
        TextMetrics {
            id: labelMetrics
            font: LivePanelStyle.controlFont
            text: root.model ? root.model.text : ""
        }
        // No ids inside: Qt Quick Controls create these late, and an id
        // would make them be created at once.
        contentItem: Row {
            spacing: 6
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "video.fill"
                size: 11
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
            }
            Text {
                objectName: "meetingEntryCapsuleLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(implicitWidth, capsule.availableWidth - capsule.glyphSpace))
                text: root.model ? root.model.text : ""
                font: LivePanelStyle.controlFont
                color: Design.colors.primaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        background: LivePanelCapsuleChrome {}
    }
}
