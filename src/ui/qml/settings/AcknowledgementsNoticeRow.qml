pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design

// One credit: its title, its paragraph (selectable) and a line per link.
ColumnLayout {
    id: root
    property string title
    property string body
    // Maps of "label" and "url".
    property var links: []
    signal linkActivated(string url)
    objectName: "acknowledgementsNotice"
    spacing: 6

    Item {
        Layout.preferredHeight: 6
    }
    Text {
        objectName: "acknowledgementsNoticeTitle"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        font.weight: Font.DemiBold
        color: Design.colors.primaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    TextEdit {
        objectName: "acknowledgementsNoticeBody"
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        text: root.body
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        readOnly: true
        selectByMouse: true
        activeFocusOnPress: false
        font.pixelSize: 12
        color: Design.colors.secondaryText
        selectionColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.3)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        model: root.links
        T.AbstractButton {
            id: link
            required property var modelData
            objectName: "acknowledgementsLink"
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            text: link.modelData.label
            implicitWidth: link.implicitContentWidth
            implicitHeight: link.implicitContentHeight
            Accessible.role: Accessible.Link
            Accessible.name: link.text
            onClicked: root.linkActivated(link.modelData.url)
            contentItem: Text {
                text: link.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Light
                font.underline: link.hovered
                color: Design.colors.secondaryText
            }
            FocusRing {
                target: link
                visible: link.visualFocus
                anchors.margins: -2
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
        }
    }
    Item {
        Layout.preferredHeight: 6
    }
}
