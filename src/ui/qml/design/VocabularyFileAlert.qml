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
    x: Math.round(((root.parent ? root.parent.width : 0) - root.width) / 2)
    y: Math.round(((root.parent ? root.parent.height : 0) - root.height) / 2)
    title: root.alertTitle
    closePolicy: Basic.Popup.CloseOnEscape
    onAlertIdChanged: {
        if (root.alertId.length > 0)
            root.open();
        else
            root.close();
    }
    onClosed: root.dismissed()

    contentItem: Text {
        objectName: "fileAlertMessage"
        text: root.alertMessage
        font.pixelSize: 13
        color: Design.colors.primaryText
        wrapMode: Text.Wrap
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
