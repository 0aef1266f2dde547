pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A warning strip below the note list: an orange rule, the warning symbol,
// the text, the "Go to Settings" button and an optional dismiss link.
Column {
    id: root
    property string text
    property string actionText
    property string dismissText
    property bool dismissable: false
    signal actionTriggered()
    signal dismissed()
    spacing: 0

    Rectangle {
        width: root.width
        height: 1
        color: Design.colors.warningOrange
    }
    Rectangle {
        width: root.width
        implicitHeight: row.implicitHeight + 16
        color: Design.colors.withOpacity(Design.colors.warningOrange, 0.08)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 8
            anchors.bottomMargin: 8
            spacing: 8
            MurmurSymbol {
                name: "exclamationmark.triangle.fill"
                size: 14
                color: Design.colors.warningOrange
            }
            Text {
                Layout.fillWidth: true
                text: root.text
                textFormat: Text.PlainText
                color: Design.colors.primaryText
                font.pixelSize: 12
                wrapMode: Text.Wrap
            }
            PressButton {
                objectName: "bannerAction"
                pressedScale: 0.96
                Accessible.name: root.actionText
                onClicked: root.actionTriggered()
                contentItem: Text {
                    text: root.actionText
                    color: "white"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
                leftPadding: 10
                rightPadding: 10
                topPadding: 4
                bottomPadding: 4
                background: Rectangle {
                    radius: 6
                    color: Design.colors.warningOrange
                }
            }
            TextButton {
                objectName: "bannerDismiss"
                visible: root.dismissable
                text: root.dismissText
                size: 11
                underlined: true
                onClicked: root.dismissed()
            }
        }
    }
}
