pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The alert that reports a failed vocabulary import or export: the title,
// the failure's text and OK. Each failure comes with a new alertId, so a
// second failure opens the alert again even when its texts are the same.
Basic.Dialog {
    id: root
    // Empty while no alert is up.
    property string alertId
    property string alertTitle
    property string alertMessage
    signal dismissed()

    objectName: "vocabularyFileAlert"
    modal: true
    anchors.centerIn: parent
    title: root.alertTitle
    closePolicy: Basic.Popup.CloseOnEscape
    // A wrapping message's width would follow the alert's, and the alert's
    // the message's: the alert asks for a fixed measure instead, and the
    // message wraps within whatever width the alert is given.
    contentWidth: 360
    onAlertIdChanged: {
        if (root.alertId.length > 0)
            root.open();
        else
            root.close();
    }
    // OK takes the keyboard, so Return dismisses the alert as Escape does.
    focus: true
    onOpened: okButton.forceActiveFocus(Qt.PopupFocusReason)
    onClosed: root.dismissed()

    contentItem: Text {
        objectName: "fileAlertMessage"
        text: root.alertMessage
        font.pixelSize: 13
        color: Design.colors.primaryText
        wrapMode: Text.Wrap
    }

    // The title as the style's header shows it, but sized by its laid-out
    // height: a label given its width works its implicit height out only
    // when first asked, and tells the change while the alert's implicit
    // height is being worked out from it (a binding loop as the page that
    // holds the alert is made).
    header: Item {
        visible: root.title.length > 0
        implicitHeight: heading.contentHeight + heading.topPadding + heading.bottomPadding
        Basic.Label {
            id: heading
            anchors.fill: parent
            text: root.title
            elide: Basic.Label.ElideRight
            font.bold: true
            padding: 12
            background: Rectangle {
                x: 1
                y: 1
                width: parent.width - 2
                height: parent.height - 1
                color: root.palette.window
            }
        }
    }

    footer: Item {
        implicitHeight: okButton.implicitHeight + 24
        implicitWidth: okButton.implicitWidth + 24
        PrimaryButton {
            id: okButton
            objectName: "fileAlertOK"
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: VocabularyTexts.okText
            onClicked: root.close()
        }
    }
}
