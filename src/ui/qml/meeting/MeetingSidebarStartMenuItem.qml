pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The manual meeting start in a sidebar context menu, with the divider that
// follows it drawn below its label (one entry of the menu, so the keyboard
// passes over the divider). Shown where meeting recording exists, disabled
// while no start is possible; absent, it takes no room in the menu.
Basic.MenuItem {
    id: root
    // The manual start's model: the process's one as the main window hands
    // it down, or one a test or a preview injects. None: no entry.
    property MeetingManualStartModel model: null
    readonly property bool isAvailable: root.model !== null && root.model.isAvailable
    readonly property color labelColor: root.enabled ? Design.colors.primaryText : Design.colors.tertiaryText
    // The label's row, then the divider's.
    readonly property real rowHeight: 26
    readonly property real dividerHeight: 9

    objectName: "meetingSidebarStartMenuItem"
    visible: root.isAvailable
    enabled: root.isAvailable && root.model.canStart
    height: root.isAvailable ? implicitHeight : 0
    text: root.model ? root.model.text : ""
    implicitWidth: root.leftPadding + root.rightPadding + 16 + 8 + labelMetrics.advanceWidth + 8
    implicitHeight: root.rowHeight + root.dividerHeight
    leftPadding: 8
    rightPadding: 8
    topPadding: 0
    bottomPadding: root.dividerHeight
    indicator: null
    arrow: null
    Accessible.role: Accessible.MenuItem
    Accessible.name: root.text
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onTriggered: root.model.start()

    TextMetrics {
        id: labelMetrics
        font.pixelSize: 13
        text: root.text
    }
    contentItem: Row {
        spacing: 8
        MurmurSymbol {
            width: 16
            anchors.verticalCenter: parent.verticalCenter
            name: "video.fill"
            size: 12
            font.weight: Font.Medium
            color: root.labelColor
        }
        Text {
            objectName: "meetingSidebarStartLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: root.labelColor
            maximumLineCount: 1
            Accessible.ignored: true
        }
    }
    background: Item {
        implicitHeight: root.rowHeight + root.dividerHeight
        Rectangle {
            width: parent.width
            height: root.rowHeight
            radius: 4
            color: root.highlighted && root.enabled ? Design.colors.sidebarSelected : "transparent"
        }
        Rectangle {
            objectName: "meetingSidebarStartDivider"
            x: 4
            y: root.rowHeight + (root.dividerHeight - 1) / 2
            width: parent.width - 8
            height: 1
            color: Design.colors.divider
            Accessible.ignored: true
        }
    }
}
