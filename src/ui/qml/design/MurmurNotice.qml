pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design

// An inline notice: an icon by kind, the title (and detail), an optional
// text action and an optional dismiss button at the trailing edge. It takes
// the full width it is offered. Texts are shown as given.
Rectangle {
    id: root
    enum Kind { Warning, Error, Info }
    enum Emphasis { Title, Message }
    property int kind: MurmurNotice.Info
    property string title
    property string detail
    // The kind's symbol when empty.
    property string systemImage
    property string actionTitle
    // The action button shows only with a title and an action.
    property bool hasAction: false
    property color fill: Design.colors.cardBackground
    property int emphasis: MurmurNotice.Title
    // The dismiss button shows only when the notice can be dismissed.
    property bool hasDismissAction: false
    property string dismissLabel

    signal actionTriggered()
    signal dismissed()

    readonly property bool showsAction: root.actionTitle.length > 0 && root.hasAction
    // The message emphasis puts the title on one line in medium weight when
    // it fits, and wraps it in regular weight when it does not.
    readonly property bool titleFitsOnOneLine: titleMetrics.advanceWidth <= textColumn.width

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 16
    radius: 10
    antialiasing: true
    color: root.fill
    Accessible.role: Accessible.Grouping
    Accessible.name: root.detail.length > 0 ? root.title + ", " + root.detail : root.title

    TextMetrics {
        id: titleMetrics
        text: root.title
        font.pixelSize: 12
        font.weight: Font.Medium
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        MurmurSymbol {
            objectName: "noticeIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            Layout.preferredWidth: 14
            name: root.systemImage.length > 0 ? root.systemImage : Tokens.noticeSymbol(root.kind)
            size: 11
            color: Design.colors.noticeIconColor(root.kind)
        }

        ColumnLayout {
            id: textColumn
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            spacing: 3

            Text {
                objectName: "noticeTitle"
                Layout.fillWidth: true
                text: root.title
                color: Design.colors.primaryText
                font.pixelSize: 12
                font.weight: root.emphasis === MurmurNotice.Title ? Font.DemiBold
                             : (root.titleFitsOnOneLine ? Font.Medium : Font.Normal)
                wrapMode: root.emphasis === MurmurNotice.Message && root.titleFitsOnOneLine ? Text.NoWrap : Text.Wrap
                lineHeight: root.emphasis === MurmurNotice.Message && !root.titleFitsOnOneLine ? 13 / 12 : 1
            }
            Text {
                objectName: "noticeDetail"
                Layout.fillWidth: true
                visible: root.detail.length > 0
                text: root.detail
                color: Design.colors.secondaryText
                font.pixelSize: 11
                wrapMode: Text.Wrap
                lineHeight: 12 / 11
            }
            TextButton {
                objectName: "noticeAction"
                Layout.topMargin: 2
                visible: root.showsAction
                text: root.actionTitle
                size: 11
                emphasis: TextButton.Ink
                underlined: true
                onClicked: root.actionTriggered()
            }
        }

        Button {
            id: dismissButton
            objectName: "noticeDismiss"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 1
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
            visible: root.hasDismissAction
            flat: true
            padding: 0
            focusPolicy: Qt.StrongFocus
            Keys.onReturnPressed: dismissButton.clicked()
            Keys.onEnterPressed: dismissButton.clicked()
            background: Item {}
            contentItem: MurmurSymbol {
                name: "xmark"
                size: 9
                color: Design.colors.secondaryText
            }
            ToolTip.visible: dismissButton.hovered && root.dismissLabel.length > 0
            ToolTip.text: root.dismissLabel
            Accessible.name: root.dismissLabel
            onClicked: root.dismissed()

            FocusRing {
                target: dismissButton
                cornerRadius: 3
                visible: dismissButton.visualFocus
            }
        }
    }
}
