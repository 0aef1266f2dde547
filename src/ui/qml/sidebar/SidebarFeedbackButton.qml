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

    Basic.Menu {
        id: menu
        objectName: "feedbackMenu"

        // At a point of the button; from the keyboard its first entry takes the keys.
        function openAt(x: real, y: real, byKeyboard: bool) {
            menu.popup(root, x, y)
            if (byKeyboard)
                menu.currentIndex = 0
        }

        // Qt 6.4's Menu does not widen to its entries' labels.
        width: Math.max(200, copyEmail.implicitWidth, copyDeviceInfo.implicitWidth, copyDiagnostics.implicitWidth)
               + menu.leftPadding + menu.rightPadding
        topPadding: 4
        bottomPadding: 4
        leftPadding: 4
        rightPadding: 4
        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 20
            radius: 8
            antialiasing: true
            color: Design.colors.cardBackground
            border.width: 1
            border.color: Design.colors.subtleBorder
        }
        onClosed: {
            if (root.visible && root.Window.window)
                root.forceActiveFocus(Qt.PopupFocusReason)
        }

        SidebarMenuEntry {
            id: copyEmail
            objectName: "feedbackCopyEmailItem"
            text: root.viewModel.copyEmailText
            symbol: "envelope"
            onTriggered: root.viewModel.copyEmail()
        }
        SidebarMenuEntry {
            id: copyDeviceInfo
            objectName: "feedbackCopyDeviceInfoItem"
            text: root.viewModel.copyDeviceInfoText
            symbol: "doc.on.doc"
            enabled: root.viewModel.diagnosticsAvailable
            tooltipText: root.viewModel.diagnosticsAvailable ? "" : root.viewModel.diagnosticsUnavailableText
            onTriggered: root.viewModel.copyDeviceInfo()
        }
        SidebarMenuEntry {
            id: copyDiagnostics
            objectName: "feedbackCopyDiagnosticsItem"
            text: root.viewModel.copyDiagnosticsText
            symbol: "doc.text.magnifyingglass"
            enabled: root.viewModel.diagnosticsAvailable
            tooltipText: root.viewModel.diagnosticsAvailable ? "" : root.viewModel.diagnosticsUnavailableText
            onTriggered: root.viewModel.copyDiagnostics()
        }
    }
}
