pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The sidebar's "Feedback" button: a click copies the support address; the
// right-click menu (Shift+F10 or the menu key from the keyboard) also copies
// the device information or the diagnostics report. A copy shows a check
// mark with its confirmation in place of the label until the model hides it.
T.AbstractButton {
    id: root
    required property SidebarFeedbackViewModel viewModel
    objectName: "sidebarFeedbackButton"

    implicitWidth: 12 + Math.max(feedbackLabel.implicitWidth, copiedRow.implicitWidth) + 12
    implicitHeight: 8 + Math.max(feedbackLabel.implicitHeight, copiedRow.implicitHeight) + 8
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: root.viewModel.showCopied ? root.viewModel.copiedLabel : root.viewModel.feedbackText
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onPressed: event => {
        const opens = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (!opens)
            return
        menu.openAt(0, root.height, true)
        event.accepted = true
    }
    onClicked: root.viewModel.copyEmail()

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => menu.openAt(eventPoint.position.x, eventPoint.position.y, false)
    }

    background: Rectangle {
        objectName: "feedbackHoverFill"
        radius: 6
        antialiasing: true
        color: root.hovered ? Design.colors.hoverFill : "transparent"
        Behavior on color {
            enabled: !Design.reduceMotion
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }

    Text {
        id: feedbackLabel
        objectName: "feedbackLabel"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        text: root.viewModel.feedbackText
        textFormat: Text.PlainText
        font.pixelSize: 13
        color: Design.colors.secondaryText
        opacity: root.viewModel.showCopied ? 0 : 1
        visible: opacity > 0
        Accessible.ignored: true
        Behavior on opacity {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.springAnimation.duration
                easing: Tokens.springAnimation.easing
            }
        }
    }
    Row {
        id: copiedRow
        objectName: "feedbackCopied"
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        opacity: root.viewModel.showCopied ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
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
            objectName: "feedbackCopiedLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.viewModel.copiedLabel
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Design.colors.primaryText
            Accessible.ignored: true
        }
    }

    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.visualFocus
    }

    SupportCopyMenu {
        id: menu
        viewModel: root.viewModel
        owner: root
    }
}
