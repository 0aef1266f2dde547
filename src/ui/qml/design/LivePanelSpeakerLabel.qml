pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The speaker chip above a live transcript row: the speaker's dot and name
// on a faint capsule that insets them 7 points at both sides. The capsule
// reaches those 7 points into the leading margin, so the dot starts at the
// row's own leading edge: the item is laid out 7 points narrower than the
// capsule it draws. The name is plain text, never markup, on one line.
Item {
    id: root
    objectName: "livePanelSpeakerLabel"

    // In the order of the rule's tones.
    enum DotTone {
        Accent,
        Palette,
        SecondaryText
    }

    // The speaker's display name.
    property string text
    property int dotTone: LivePanelSpeakerLabel.SecondaryText
    // The speaker palette's entry for the Palette tone.
    property int paletteIndex: -1

    readonly property real horizontalInset: 7
    readonly property real verticalInset: 2
    readonly property real dotSize: 6
    readonly property real spacing: 5
    readonly property color dotColor: {
        switch (root.dotTone) {
        case LivePanelSpeakerLabel.Accent:
            return LivePanelStyle.accent(Design.colors)
        case LivePanelSpeakerLabel.Palette:
            return Design.colors.speakerPaletteColor(root.paletteIndex)
        default:
            return LivePanelStyle.secondaryText(Design.colors)
        }
    }

    implicitWidth: dot.width + root.spacing + name.implicitWidth + root.horizontalInset
    implicitHeight: Math.max(dot.height, name.implicitHeight) + 2 * root.verticalInset

    Rectangle {
        objectName: "livePanelSpeakerCapsule"
        x: -root.horizontalInset
        width: root.width + root.horizontalInset
        height: root.height
        radius: height / 2
        color: LivePanelStyle.chipFill(Design.colors)
    }
    Rectangle {
        id: dot
        objectName: "livePanelSpeakerDot"
        width: root.dotSize
        height: root.dotSize
        radius: root.dotSize / 2
        anchors.verticalCenter: parent.verticalCenter
        color: root.dotColor
        Accessible.ignored: true
    }
    Text {
        id: name
        objectName: "livePanelSpeakerName"
        x: dot.width + root.spacing
        width: Math.max(0, root.width - x - root.horizontalInset)
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        maximumLineCount: 1
        elide: Text.ElideRight
        font: LivePanelStyle.captionStrongFont
        color: LivePanelStyle.primaryText(Design.colors)
    }
}
