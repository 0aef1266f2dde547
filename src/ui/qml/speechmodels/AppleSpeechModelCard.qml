pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The system speech card: name and badge, description, speed, the size the
// system manages with the languages link, and the trailing control its
// capability calls for. A click, Space or Return on a ready card makes
// system speech the backend in use.
Rectangle {
    id: root
    required property AppleSpeechModelCardViewModel viewModel

    objectName: "modelCard_systemSpeech"
    implicitWidth: 480
    implicitHeight: column.implicitHeight + 32
    radius: 12
    antialiasing: true
    property bool hovering: hover.hovered
    property real hoverAmount: root.hovering ? 1 : 0
    Behavior on hoverAmount {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: 200
            easing.type: Easing.InOutQuad
        }
    }
    color: Design.colors.dark ? Qt.rgba(1, 1, 1, 0.05 * root.hoverAmount) : Qt.rgba(0, 0, 0, 0.03 * root.hoverAmount)
    border.width: 1
    border.color: Design.colors.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    activeFocusOnTab: true
    Keys.onSpacePressed: root.viewModel.tap()
    Keys.onReturnPressed: root.viewModel.tap()
    Keys.onEnterPressed: root.viewModel.tap()
    Accessible.role: Accessible.Button
    Accessible.name: root.viewModel.title
    Accessible.description: root.viewModel.accessibleValue
    Accessible.onPressAction: root.viewModel.tap()

    // On screen only while its window shows too: a settings window is kept
    // when closed, and opened again the card must ask the system anew, while
    // a hidden one must not raise an alert nobody sees.
    readonly property bool onScreen: root.visible && (root.Window.window?.visible ?? false)
    Component.onCompleted: {
        if (root.onScreen)
            root.viewModel.appeared()
    }
    Component.onDestruction: root.viewModel.disappeared()
    onOnScreenChanged: root.onScreen ? root.viewModel.appeared() : root.viewModel.disappeared()

    HoverHandler {
        id: hover
    }
    TapHandler {
        onTapped: root.viewModel.tap()
    }

    Column {
        id: column
        x: 16
        y: 16
        width: Math.max(0, root.width - 32 - (reason.visible ? reason.width : slot.width) - 16)
        spacing: 4

        Row {
            spacing: 8
            Text {
                objectName: "modelCardTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
            Rectangle {
                objectName: "modelCardBadge"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.badgeText.length > 0
                width: badgeLabel.implicitWidth + 12
                height: 16
                radius: 8
                antialiasing: true
                color: Design.colors.chipFill
                Text {
                    id: badgeLabel
                    anchors.centerIn: parent
                    text: root.viewModel.badgeText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: root.viewModel.badgeTone === AppleSpeechModelCardViewModel.AccentBadge
                           ? Design.colors.accent
                           : (root.viewModel.badgeTone === AppleSpeechModelCardViewModel.StrongBadge
                              ? Design.colors.primaryText : Design.colors.secondaryText)
                }
            }
        }
        Text {
            objectName: "modelCardDescription"
            width: parent.width
            text: root.viewModel.descriptionText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
        }
        Row {
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.sizeText
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.tertiaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "·"
                font.pixelSize: 11
                color: Design.colors.tertiaryText
                Accessible.ignored: true
            }
            ModelLanguagesLink {
                id: link
                anchors.verticalCenter: parent.verticalCenter
                title: root.viewModel.languagesTitle
                enabled: root.viewModel.languagesEnabled
                onActivated: popup.open()
            }
        }
    }

    // A reason is wider than the slot's box: it takes the slot's place and
    // keeps to the card's padding.
    Text {
        id: reason
        objectName: "modelCardReason"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: root.viewModel.trailing === AppleSpeechModelCardViewModel.SlotNote
        width: Math.min(implicitWidth, 120)
        text: root.viewModel.trailingNote
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.Wrap
        font.pixelSize: 10
        color: Design.colors.secondaryText
    }
    ModelCardSlot {
        id: slot
        visible: !reason.visible
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        BusyIndicator {
            objectName: "modelCardSpinner"
            visible: root.viewModel.trailing === AppleSpeechModelCardViewModel.Spinner
            running: visible
            width: 16
            height: 16
            padding: 0
        }
        ModelCardInUseMark {
            visible: root.viewModel.trailing === AppleSpeechModelCardViewModel.InUseMark
        }
        ModelCardSlotButton {
            visible: root.viewModel.trailing === AppleSpeechModelCardViewModel.SlotButton
            systemImage: root.viewModel.buttonSymbol
            help: root.viewModel.buttonHelp
            tint: root.viewModel.buttonTint === AppleSpeechModelCardViewModel.WarningTint
                  ? Design.colors.warningOrange
                  : (root.viewModel.buttonTint === AppleSpeechModelCardViewModel.MutedTint
                     ? Design.colors.secondaryText : Design.colors.primaryText)
            onActivated: root.viewModel.activateSlotButton()
        }
    }

    ModelLanguagesPopup {
        id: popup
        anchorItem: link
        content: Component {
            AppleSpeechLanguagesPopover {
                id: languages
                viewModel: root.viewModel.makeLanguagesPopover(languages)
            }
        }
    }

    FocusRing {
        target: root
        cornerRadius: 12
        visible: root.activeFocus
    }
}
