pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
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

    // Anchors only, no layouts or positioners inside: the notice's height for
    // a width is known as soon as the width is set. The width a message title
    // asks for is that of its one-line form, so it does not change when the
    // title wraps into the other weight.
    implicitWidth: 10 + 14 + 8 + Math.max(root.emphasis === MurmurNotice.Message ? titleMetrics.advanceWidth : titleText.implicitWidth, detailText.visible ? detailText.implicitWidth : 0,
                                           root.showsAction ? actionButton.implicitWidth : 0)
                   + (root.hasDismissAction ? 8 + 14 : 0) + 10
    implicitHeight: Math.max(textColumn.contentHeight, 15) + 16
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

    MurmurSymbol {
        id: icon
        objectName: "noticeIcon"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 8 + 1
        width: 14
        name: root.systemImage.length > 0 ? root.systemImage : Tokens.noticeSymbol(root.kind)
        size: 11
        color: Design.colors.noticeIconColor(root.kind)
    }

    Item {
        id: textColumn
        readonly property real contentHeight: titleText.implicitHeight
                                              + (detailText.visible ? 3 + detailText.implicitHeight : 0)
                                              + (actionButton.visible ? 3 + 2 + actionButton.implicitHeight : 0)
        anchors.left: icon.right
        anchors.leftMargin: 8
        anchors.right: root.hasDismissAction ? dismissButton.left : parent.right
        anchors.rightMargin: root.hasDismissAction ? 8 : 10
        anchors.top: parent.top
        anchors.topMargin: 8
        height: textColumn.contentHeight

        Text {
            id: titleText
            objectName: "noticeTitle"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            text: root.title
            color: Design.colors.primaryText
            font.pixelSize: 12
            font.weight: root.emphasis === MurmurNotice.Title ? Font.DemiBold
                         : (root.titleFitsOnOneLine ? Font.Medium : Font.Normal)
            wrapMode: root.emphasis === MurmurNotice.Message && root.titleFitsOnOneLine ? Text.NoWrap : Text.Wrap
            lineHeight: root.emphasis === MurmurNotice.Message && !root.titleFitsOnOneLine ? 13 / 12 : 1
        }
        Text {
            id: detailText
            objectName: "noticeDetail"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: titleText.bottom
            anchors.topMargin: 3
            visible: root.detail.length > 0
            text: root.detail
            color: Design.colors.secondaryText
            font.pixelSize: 11
            wrapMode: Text.Wrap
            lineHeight: 12 / 11
        }
        TextButton {
            id: actionButton
            objectName: "noticeAction"
            anchors.left: parent.left
            anchors.top: detailText.visible ? detailText.bottom : titleText.bottom
            anchors.topMargin: 3 + 2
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
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 8 + 1
        width: 14
        height: 14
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
