pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The card of one downloadable language model: the selection dot, the name
// with its chips and state, the description, the size with the memory hint,
// and the action that fits the state. Its background fills with the download
// and breathes while the file is checked. The whole card is the click
// target; the view model decides what a click does.
Item {
    id: root
    required property LLMModelCardViewModel viewModel
    readonly property bool hovering: cardHover.hovered
    readonly property bool reduceMotion: Design.reduceMotion
    readonly property color green: Design.colors.successGreen
    readonly property color selection: Design.colors.primaryText
    readonly property int action: root.viewModel.action

    implicitWidth: 560
    implicitHeight: Math.max(info.implicitHeight, actions.height) + 32
    activeFocusOnTab: true
    // A list entry rather than a button: a button's children are hidden from
    // the screen reader, and the card's state, size and buttons must be read.
    Accessible.role: Accessible.ListItem
    Accessible.name: root.viewModel.title
    Accessible.selectable: true
    Accessible.selected: root.viewModel.isSelected
    Accessible.onPressAction: root.viewModel.tap()
    Keys.onSpacePressed: root.viewModel.tap()
    Keys.onReturnPressed: root.viewModel.tap()
    Keys.onEnterPressed: root.viewModel.tap()
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu) {
            root.openMenu(0, root.height, true)
            event.accepted = true
        }
    }

    function openMenu(x: real, y: real, byKeyboard: bool) {
        if (root.viewModel.hasMenu)
            menu.openFor(root, x, y, byKeyboard, root)
    }

    HoverHandler {
        id: cardHover
    }
    // Below the content, so the buttons take their own clicks.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                root.openMenu(mouse.x, mouse.y, false)
            else
                root.viewModel.tap()
        }
    }

    // The selection's tint over the hover's: each fades by its own opacity,
    // so that a change of appearance recolours them at once.
    Rectangle {
        objectName: "llmCardHoverTint"
        anchors.fill: parent
        radius: 12
        color: Design.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.03)
        opacity: root.hovering && !root.viewModel.isSelected ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation {
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
        }
    }
    Rectangle {
        objectName: "llmCardSelectionTint"
        anchors.fill: parent
        radius: 12
        color: Design.colors.withOpacity(root.selection, 0.10)
        opacity: root.viewModel.isSelected ? 1 : 0
        Behavior on opacity {
            enabled: !root.reduceMotion
            NumberAnimation {
                duration: Tokens.standardAnimation.duration
                easing: Tokens.standardAnimation.easing
            }
        }
    }

    // The download's fill: a gradient as wide as the progress, then a soft
    // edge 20 points wide, drawn as one rounded rectangle so the card's
    // corners clip it without an effect.
    Rectangle {
        id: fill
        objectName: "llmCardProgressFill"
        property real shown: root.viewModel.progress
        readonly property real edge: root.viewModel.showsSoftEdge && root.width > 0 ? 20 / root.width : 0
        readonly property real fillWidth: fill.shown * root.width
        anchors.fill: parent
        radius: 12
        visible: root.viewModel.isDownloading && fill.shown > 0
        Behavior on shown {
            enabled: !root.reduceMotion
            NumberAnimation {
                duration: 300
                easing.type: Easing.InOutQuad
            }
        }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Design.colors.withOpacity(root.green, 0.25)
            }
            GradientStop {
                position: Math.min(1, fill.shown)
                color: Design.colors.withOpacity(root.green, 0.15)
            }
            GradientStop {
                position: Math.min(1, fill.shown + Math.max(fill.edge, 0.0001))
                color: Design.colors.withOpacity(root.green, 0)
            }
            GradientStop {
                position: 1
                color: Design.colors.withOpacity(root.green, 0)
            }
        }
    }

    // The breathing gradient while the downloaded file is checked.
    Rectangle {
        id: pulse
        objectName: "llmCardPulse"
        property real breath: 0
        readonly property real phase: !root.viewModel.isPulsing ? 0 : root.reduceMotion ? 1 : pulse.breath
        readonly property real leadingOpacity: 0.10 + 0.15 * pulse.phase
        readonly property real trailingOpacity: 0.05 + 0.10 * pulse.phase
        anchors.fill: parent
        radius: 12
        visible: root.viewModel.isVerifying
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Design.colors.withOpacity(root.green, pulse.leadingOpacity)
            }
            GradientStop {
                position: 1
                color: Design.colors.withOpacity(root.green, pulse.trailingOpacity)
            }
        }
        // Out and back over 1.2 seconds each way while pulsing; with reduced
        // motion it holds its brightest look instead.
        SequentialAnimation {
            objectName: "llmCardPulseBreathing"
            running: root.viewModel.isPulsing && !root.reduceMotion && pulse.visible
            loops: Animation.Infinite
            NumberAnimation {
                target: pulse
                property: "breath"
                from: 0
                to: 1
                duration: 1200
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: pulse
                property: "breath"
                from: 1
                to: 0
                duration: 1200
                easing.type: Easing.InOutQuad
            }
        }
    }

    Rectangle {
        id: dot
        objectName: "llmCardSelectionDot"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: 4
        color: root.viewModel.isSelected ? root.selection : "transparent"
        border.width: 1.5
        border.color: root.viewModel.isSelected ? root.selection : Design.colors.tertiaryText
        Accessible.ignored: true
    }

    Column {
        id: info
        anchors.left: dot.right
        anchors.right: actions.left
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Row {
            spacing: 8
            Text {
                objectName: "llmCardTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.title
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: Design.colors.primaryText
                Accessible.ignored: true
            }
            MurmurChip {
                objectName: "llmCardRecommendedChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.isRecommended
                text: root.viewModel.recommendedText
                size: MurmurChip.Micro
                foreground: Design.colors.primaryText
            }
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: root.viewModel.statusText.length > 0
                Rectangle {
                    id: pill
                    objectName: "llmCardStatus"
                    readonly property color tone: root.viewModel.statusTone === LLMModelCardViewModel.Error
                                                  ? Design.colors.errorRed : Design.colors.accent
                    anchors.verticalCenter: parent.verticalCenter
                    width: pillText.implicitWidth + 12
                    height: pillText.implicitHeight + 4
                    radius: height / 2
                    color: Design.colors.withOpacity(pill.tone, 0.15)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.viewModel.statusText
                    Text {
                        id: pillText
                        anchors.centerIn: parent
                        text: root.viewModel.statusText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: pill.tone
                        Accessible.ignored: true
                    }
                }
                Text {
                    objectName: "llmCardSpeed"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: text.length > 0
                    text: root.viewModel.downloadSpeedText
                    textFormat: Text.PlainText
                    font.pixelSize: 10
                    color: Design.colors.secondaryText
                }
            }
        }

        Text {
            objectName: "llmCardDescription"
            width: info.width
            text: root.viewModel.modelDescription
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        // One run: the size and the separator faint, the memory hint in
        // medium weight.
        Row {
            objectName: "llmCardSizeLine"
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.sizeText + " \u00b7 " + root.viewModel.memoryHint
            Text {
                objectName: "llmCardSize"
                text: root.viewModel.sizeText + " \u00b7 "
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.tertiaryText
                Accessible.ignored: true
            }
            Text {
                objectName: "llmCardMemoryHint"
                text: root.viewModel.memoryHint
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Design.colors.secondaryText
                Accessible.ignored: true
            }
        }
    }

    // The action area: one button, the verifying note, or the installed
    // model's Stop and trash buttons.
    Row {
        id: actions
        objectName: "llmCardActions"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6

        PrimaryButton {
            id: primary
            objectName: "llmCardPrimaryButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.action === LLMModelCardViewModel.DownloadButton
                     || root.action === LLMModelCardViewModel.RetryButton
            size: PrimaryButton.Compact
            text: root.viewModel.actionText
            Accessible.name: root.viewModel.actionText
            contentItem: LLMModelButtonLabel {
                symbol: root.viewModel.actionSymbol
                text: primary.text
                fontSize: primary.metrics.fontSize
                color: Design.colors.primaryButtonLabel
                weight: Font.DemiBold
            }
            onClicked: root.viewModel.activateAction()
        }
        SecondaryButton {
            id: cancel
            objectName: "llmCardCancelButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.action === LLMModelCardViewModel.CancelButton
            size: PrimaryButton.Compact
            surface: SecondaryButton.Card
            text: root.viewModel.actionText
            Accessible.name: root.viewModel.actionText
            contentItem: LLMModelButtonLabel {
                symbol: root.viewModel.actionSymbol
                text: cancel.text
                fontSize: cancel.metrics.fontSize
            }
            onClicked: root.viewModel.activateAction()
        }
        Text {
            objectName: "llmCardVerifyingNote"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.action === LLMModelCardViewModel.VerifyingNote
            text: root.viewModel.actionText
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Design.colors.secondaryText
        }
        SecondaryButton {
            id: stop
            objectName: "llmCardStopButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.viewModel.showsStopButton
            size: PrimaryButton.Compact
            surface: SecondaryButton.Card
            text: root.viewModel.stopText
            Accessible.name: root.viewModel.stopText
            Basic.ToolTip.visible: stop.hovered
            Basic.ToolTip.text: root.viewModel.stopHelp
            Basic.ToolTip.delay: 500
            contentItem: LLMModelButtonLabel {
                symbol: "power"
                symbolSize: 11
                text: stop.text
                fontSize: stop.metrics.fontSize
            }
            onClicked: root.viewModel.stopUsing()
        }
        PressButton {
            id: trash
            objectName: "llmCardTrashButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.action === LLMModelCardViewModel.InstalledButtons
            width: 28
            height: 28
            padding: 0
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.deleteAccessibleName
            Basic.ToolTip.visible: trash.hovered
            Basic.ToolTip.text: root.viewModel.deleteText
            Basic.ToolTip.delay: 500
            background: Rectangle {
                implicitWidth: 28
                implicitHeight: 28
                radius: 6
                color: Design.colors.cardBackground
            }
            contentItem: Item {
                implicitWidth: 28
                implicitHeight: 28
                MurmurSymbol {
                    anchors.centerIn: parent
                    name: "trash"
                    size: 12
                    font.weight: Font.Medium
                    color: Design.colors.secondaryText
                }
            }
            onClicked: root.viewModel.requestDelete()
        }
    }

    Rectangle {
        objectName: "llmCardBorder"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: root.viewModel.isSelected ? 2 : 1
        border.color: root.viewModel.isSelected ? root.selection
                    : Design.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
        Accessible.ignored: true
    }

    FocusRing {
        target: root
        cornerRadius: 12
        visible: root.activeFocus && root.visible
    }

    StorageRowMenu {
        id: menu
        objectName: "llmCardMenu"
        entryWidth: Math.max(reveal.implicitWidth, remove.implicitWidth)
        SidebarMenuEntry {
            id: reveal
            objectName: "llmCardShowInFinderItem"
            visible: root.viewModel.offersShowInFinder
            height: visible ? implicitHeight : 0
            text: root.viewModel.showInFinderText
            symbol: "folder"
            onTriggered: root.viewModel.showInFinder()
        }
        Basic.MenuSeparator {
            objectName: "llmCardMenuSeparator"
            visible: root.viewModel.offersDelete
            height: visible ? implicitHeight : 0
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitWidth: 160
                implicitHeight: 1
                color: Design.colors.divider
            }
        }
        SidebarMenuEntry {
            id: remove
            objectName: "llmCardDeleteItem"
            visible: root.viewModel.offersDelete
            height: visible ? implicitHeight : 0
            text: root.viewModel.deleteText
            symbol: "trash"
            destructive: true
            onTriggered: root.viewModel.deleteFromMenu()
        }
    }
}
