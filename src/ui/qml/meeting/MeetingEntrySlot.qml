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
        containmentMask: chrome.hitArea
        Accessible.role: Accessible.Button
        Accessible.name: root.model ? root.model.text : ""
        onClicked: root.model.start()

        // From the label's natural width, so that a narrow slot shortens the
        // text rather than the capsule's own sizing.
        implicitWidth: capsule.leftPadding + capsule.rightPadding + glyph.implicitWidth + label.spacing
                       + labelText.implicitWidth
        contentItem: Row {
            id: label
            spacing: 6
            MurmurSymbol {
                id: glyph
                anchors.verticalCenter: parent.verticalCenter
                name: "video.fill"
                size: 11
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
            }
            Text {
                id: labelText
                objectName: "meetingEntryCapsuleLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(0, Math.min(labelText.implicitWidth,
                                            capsule.availableWidth - glyph.implicitWidth - label.spacing))
                text: root.model ? root.model.text : ""
                font: LivePanelStyle.controlFont
                color: Design.colors.primaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
        }
        background: LivePanelCapsuleChrome {
            id: chrome
        }
    }
}
