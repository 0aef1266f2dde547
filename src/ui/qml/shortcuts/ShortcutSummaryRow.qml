pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// One line of the summary: a dot, the shortcut's name, what it does, and
// its keys on a badge, all drawn muted while the shortcut does not work.
RowLayout {
    id: root
    property string title
    property string shortcut
    property string action
    property bool isEnabled: true

    objectName: "shortcutSummaryRow"
    Layout.fillWidth: true
    Layout.leftMargin: 20
    Layout.rightMargin: 20
    Layout.topMargin: 14
    Layout.bottomMargin: 14
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + ", " + root.shortcut + ", " + root.action

    Rectangle {
        objectName: "summaryDot"
        implicitWidth: 8
        implicitHeight: 8
        radius: 4
        antialiasing: true
        color: root.isEnabled ? Design.colors.accent : Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
    }
    Text {
        objectName: "summaryTitle"
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: root.isEnabled ? Design.colors.primaryText : Design.colors.secondaryText
    }
    Item {
        Layout.fillWidth: true
    }
    Text {
        objectName: "summaryAction"
        text: root.action
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Design.colors.secondaryText
    }
    Rectangle {
        objectName: "summaryBadge"
        implicitWidth: badgeText.implicitWidth + 20
        implicitHeight: badgeText.implicitHeight + 10
        radius: 6
        antialiasing: true
        color: root.isEnabled ? Design.colors.withOpacity(Design.colors.primaryText, 0.12)
                              : Design.colors.withOpacity(Design.colors.secondaryText, 0.08)
        Text {
            id: badgeText
            objectName: "summaryShortcut"
            anchors.centerIn: parent
            text: root.shortcut
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Medium
            font.family: "monospace"
            color: root.isEnabled ? Design.colors.primaryText : Design.colors.secondaryText
        }
    }
}
