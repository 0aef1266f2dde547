pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// One capture track's row: its symbol, its name and a thin level meter that
// takes the rest of the width, or the warning look while the track is not
// captured. The screen reader meets the row as one element: the name, with
// the level ("60 %") or why the track is missing as its description (Qt 6.4
// has no value-text override).
Item {
    id: root
    property string icon
    property string title
    property real level: 0
    property bool unavailable: false
    // Said instead of the level while unavailable.
    property string unavailableDescription

    readonly property color tint: root.unavailable ? LivePanelStyle.warning(Design.colors)
                                                   : LivePanelStyle.secondaryText(Design.colors)
    readonly property string accessibilityValue: MeetingCaptureStatusRules.accessibilityValue(
                                                     root.level, root.unavailable, root.unavailableDescription)
    // The name is never compressed: this much the row always takes.
    readonly property real minimumWidth: 13 + 6 + Math.ceil(titleText.implicitWidth)

    objectName: "meetingSourceLevelRow"
    implicitWidth: root.minimumWidth + 6
    implicitHeight: Math.max(symbol.implicitHeight, titleText.implicitHeight)
    Accessible.role: Accessible.Indicator
    Accessible.name: root.title
    Accessible.description: root.accessibilityValue

    MurmurSymbol {
        id: symbol
        objectName: "meetingSourceLevelSymbol"
        width: 13
        anchors.verticalCenter: parent.verticalCenter
        name: MeetingCaptureStatusRules.shownSymbol(root.icon, root.unavailable)
        size: 10
        font.weight: Font.DemiBold
        color: root.tint
    }
    Text {
        id: titleText
        objectName: "meetingSourceLevelTitle"
        x: 13 + 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        font: LivePanelStyle.captionFont
        color: root.tint
        maximumLineCount: 1
        Accessible.ignored: true
    }
    Item {
        id: meter
        objectName: "meetingSourceLevelMeter"
        x: root.minimumWidth + 6
        width: Math.max(0, root.width - meter.x)
        height: MeetingCaptureStatusRules.meterHeight
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            objectName: "meetingSourceLevelTrack"
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: root.unavailable ? Design.colors.withOpacity(LivePanelStyle.warning(Design.colors), 0.25)
                                    : LivePanelStyle.track(Design.colors)
        }
        Rectangle {
            objectName: "meetingSourceLevelFill"
            width: MeetingCaptureStatusRules.fillWidth(root.level, root.unavailable, meter.width)
            height: parent.height
            visible: width > 0
            radius: height / 2
            antialiasing: true
            color: root.unavailable ? LivePanelStyle.warning(Design.colors) : LivePanelStyle.accent(Design.colors)
        }
    }
}
