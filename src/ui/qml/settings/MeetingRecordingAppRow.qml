pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// One application whose meetings are detected: its symbol in its colour,
// the title with an optional subtitle on the same line, and a switch named
// by the title. Flipping only reports the new state; the section writes it.
Item {
    id: root
    property string symbol
    property color iconColor
    property string title
    property string subtitle
    property bool isOn
    signal toggled(bool isOn)

    objectName: "meetingRecordingAppRow"
    implicitWidth: 20 + 24 + 8 + rowTitle.implicitWidth + 6 + rowSubtitle.implicitWidth + 8 + toggle.implicitWidth + 20
    implicitHeight: Math.max(rowTitle.implicitHeight, toggle.implicitHeight, icon.implicitHeight) + 20

    Item {
        id: icon
        anchors.left: parent.left
        anchors.leftMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: 24
        implicitHeight: iconSymbol.implicitHeight
        width: 24
        height: implicitHeight
        Accessible.ignored: true

        MurmurSymbol {
            id: iconSymbol
            objectName: "meetingRecordingAppIcon"
            anchors.centerIn: parent
            name: root.symbol
            size: 14
            font.weight: Font.Normal
            color: root.iconColor
        }
    }
    Text {
        id: rowTitle
        objectName: "meetingRecordingAppTitle"
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, toggle.x - 8 - x)
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 14
        color: Design.colors.primaryText
        Accessible.ignored: true
    }
    Text {
        id: rowSubtitle
        objectName: "meetingRecordingAppSubtitle"
        anchors.left: rowTitle.right
        anchors.leftMargin: 6
        anchors.right: toggle.left
        anchors.rightMargin: 8
        anchors.baseline: rowTitle.baseline
        visible: text.length > 0
        text: root.subtitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 11
        color: Design.colors.secondaryText
        Accessible.ignored: true
    }
    MurmurSwitch {
        id: toggle
        objectName: "meetingRecordingAppSwitch"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        accessibleName: root.title
        checked: root.isOn
        onToggled: {
            const wanted = toggle.checked
            // Keep showing the bound state; the owner's write brings the new one.
            toggle.checked = Qt.binding(() => root.isOn)
            root.toggled(wanted)
        }
    }
}
