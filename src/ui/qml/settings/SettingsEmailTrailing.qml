pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// The e-mail row's trailing part: the address, or in its place the copy
// confirmation, which scales and fades in and out with the kit's spring.
Item {
    id: root
    property string email
    property bool showCopied
    property string copiedLabel

    implicitWidth: Math.max(address.implicitWidth, confirmation.implicitWidth)
    implicitHeight: Math.max(address.implicitHeight, confirmation.implicitHeight)
    Text {
        id: address
        objectName: "settingsEmailAddress"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: !root.showCopied
        text: root.email
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Design.colors.secondaryText
    }
    Row {
        id: confirmation
        objectName: "settingsEmailConfirmation"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        visible: opacity > 0
        opacity: root.showCopied ? 1 : 0
        scale: root.showCopied ? 1 : 0.8
        Accessible.ignored: true
        Behavior on opacity {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.springAnimation.duration
                easing: Tokens.springAnimation.easing
            }
        }
        Behavior on scale {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.springAnimation.duration
                easing: Tokens.springAnimation.easing
            }
        }
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark.circle.fill"
            size: 11
            color: Design.colors.primaryText
        }
        Text {
            objectName: "settingsEmailCopiedLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.copiedLabel
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.weight: Font.Medium
            color: Design.colors.primaryText
        }
    }
}
