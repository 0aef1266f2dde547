pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A recorder row: the title in 180 points at the leading edge, the recorder
// between 120 and 200 points wide, then the row's text button (Reset, or
// the remove button of an optional shortcut).
Row {
    id: root
    required property ShortcutRecorderRowModel row
    property string actionText
    property bool actionVisible: true
    signal actionClicked

    spacing: 8

    Text {
        objectName: "shortcutRowTitle"
        width: 180
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignLeft
        elide: Text.ElideRight
        text: root.row.title
        font.pixelSize: 13
        color: Design.colors.primaryText
    }
    ShortcutRecorderButton {
        width: Math.min(200, Math.max(120, implicitWidth))
        anchors.verticalCenter: parent.verticalCenter
        recorder: root.row.recorder
        Accessible.name: root.row.accessibleTitle + ": " + root.row.recorder.title
    }
    TextButton {
        objectName: "shortcutRowAction"
        anchors.verticalCenter: parent.verticalCenter
        visible: root.actionVisible
        text: root.actionText
        size: 12
        emphasis: TextButton.Secondary
        Accessible.name: root.actionText + ": " + root.row.accessibleTitle
        onClicked: root.actionClicked()
    }
}
