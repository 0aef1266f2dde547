pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design

// A floating message on the always-dark ink capsule: an optional symbol,
// the message (two lines at most) and an optional underlined action. It is
// only as wide as its content and never wider than maxWidth, padding
// included.
Item {
    id: root
    property string message
    property string systemImage
    property color iconColor: Design.colors.hudText
    property string actionTitle
    // The action button shows only with a title and an action.
    property bool hasAction: false
    // Becomes the action button's objectName, which tests and scripts use.
    property string actionAccessibilityIdentifier
    property real textSize: 13
    property real maxWidth: 420
    // The width the toast's container offers; negative when it offers none.
    property real proposedWidth: -1
    readonly property bool showsAction: root.actionTitle.length > 0 && root.hasAction

    signal actionTriggered()

    implicitWidth: cap.implicitWidth
    implicitHeight: cap.implicitHeight
    Accessible.role: Accessible.Notification
    Accessible.name: root.message

    FloatingShadow {
        shadowSource: surface
        sourceCornerRadius: surface.cornerRadius
    }
    InkSurface {
        id: surface
        objectName: "toastSurface"
        anchors.fill: cap
    }

    MurmurCappedWidth {
        id: cap
        maxWidth: root.maxWidth
        proposedWidth: root.proposedWidth

        Item {
            implicitWidth: row.implicitWidth + 32
            implicitHeight: row.implicitHeight + 18

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                anchors.topMargin: 9
                anchors.bottomMargin: 9
                spacing: 10

                MurmurSymbol {
                    objectName: "toastSymbol"
                    visible: root.systemImage.length > 0
                    name: root.systemImage
                    size: root.textSize
                    color: root.iconColor
                }
                Text {
                    objectName: "toastMessage"
                    Layout.fillWidth: true
                    text: root.message
                    // Messages carry names and transcript words: never markup.
                    textFormat: Text.PlainText
                    color: Design.colors.hudText
                    font.pixelSize: root.textSize
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Button {
                    id: actionButton
                    objectName: root.actionAccessibilityIdentifier.length > 0 ? root.actionAccessibilityIdentifier : "toastAction"
                    visible: root.showsAction
                    flat: true
                    padding: 0
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: actionButton.clicked()
                    Keys.onEnterPressed: actionButton.clicked()
                    background: Item {}
                    contentItem: Text {
                        text: root.actionTitle
                        color: Design.colors.hudText
                        font.pixelSize: root.textSize
                        font.weight: Font.Medium
                        font.underline: true
                    }
                    onClicked: root.actionTriggered()

                    FocusRing {
                        target: actionButton
                        cornerRadius: 3
                        visible: actionButton.visualFocus
                    }
                }
            }
        }
    }
}
