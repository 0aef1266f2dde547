pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The card of one downloadable speech model: title, chips and state badge,
// the one-line description, optional extra content, the size with an optional
// accessory, and the trailing control. Its background fills with the
// download and breathes while the archive is unpacked and checked. The
// whole card is the click target; the view model decides what a click does.
Item {
    id: root
    required property ModelCardViewModel viewModel
    property Component extraContent: null
    property Component footerAccessory: null
    readonly property bool hovering: cardHover.hovered
    readonly property bool reduceMotion: Design.reduceMotion
    readonly property color green: Design.colors.successGreen
    readonly property int control: root.viewModel.trailingControl
    // A change of install state or of selection eases the card's new look
    // in over 0.2 s (badge, trailing control, in-use mark); the fill's
    // progress steps keep their own 0.3 s ease and start no fade.
    property real stateLook: 1

    implicitWidth: 480
    implicitHeight: Math.max(leading.implicitHeight, trailing.height) + 32
    activeFocusOnTab: true
    // A list entry rather than a button: a button's children are hidden from
    // the screen reader, and the card's badge, size and controls must be read.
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
    function tint(kind: int): color {
        switch (kind) {
        case ModelCardViewModel.Warning:
            return Design.colors.warningOrange
        case ModelCardViewModel.Primary:
            return Design.colors.primaryText
        default:
            return Design.colors.secondaryText
        }
    }

    function easeStateChange() {
        if (root.reduceMotion) {
            stateEase.stop()
            root.stateLook = 1
            return
        }
        stateEase.restart()
    }
    NumberAnimation {
        id: stateEase
        objectName: "modelCardStateEase"
        target: root
        property: "stateLook"
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.InOutQuad
    }
    Connections {
        target: root.viewModel
        function onTrailingControlChanged() {
            root.easeStateChange()
        }
        function onIsSelectedChanged() {
            root.easeStateChange()
        }
        function onBadgeToneChanged() {
            root.easeStateChange()
        }
        // Extracting to verifying changes only the badge's word; a
        // download's percentage changes it at every step and eases nothing.
        function onBadgeTextChanged() {
            if (!root.viewModel.isDownloading)
                root.easeStateChange()
        }
    }

    HoverHandler {
        id: cardHover
    }
    // Below the content, so the trailing button takes its own clicks.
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

    Rectangle {
        objectName: "modelCardHoverTint"
        anchors.fill: parent
        radius: 12
        color: !root.hovering ? "transparent"
                              : Design.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0, 0, 0, 0.03)
        Behavior on color {
            enabled: !root.reduceMotion
            ColorAnimation {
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
        objectName: "modelCardProgressFill"
        property real shown: root.viewModel.progress
        readonly property real end: fill.shown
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
                position: Math.min(1, fill.end)
                color: Design.colors.withOpacity(root.green, 0.15)
            }
            GradientStop {
                position: Math.min(1, fill.end + Math.max(fill.edge, 0.0001))
                color: Design.colors.withOpacity(root.green, 0)
            }
            GradientStop {
                position: 1
                color: Design.colors.withOpacity(root.green, 0)
            }
        }
    }

    // The breathing glow while the model is unpacked or checked.
    Rectangle {
        id: glow
        objectName: "modelCardGlow"
        property real breath: 0
        readonly property real phase: !root.viewModel.isPulsing ? 0 : root.reduceMotion ? 1 : glow.breath
        readonly property real leadingOpacity: 0.10 + 0.15 * glow.phase
        readonly property real trailingOpacity: 0.05 + 0.10 * glow.phase
        anchors.fill: parent
        radius: 12
        visible: root.viewModel.isWorking
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop {
                position: 0
                color: Design.colors.withOpacity(root.green, glow.leadingOpacity)
            }
            GradientStop {
                position: 1
                color: Design.colors.withOpacity(root.green, glow.trailingOpacity)
            }
        }
        // One breath out and in over 2.4 seconds while pulsing; with
        // reduced motion the glow holds its brightest look instead.
        SequentialAnimation {
            objectName: "modelCardGlowBreathing"
            running: root.viewModel.isPulsing && !root.reduceMotion && glow.visible
            loops: Animation.Infinite
            NumberAnimation {
                target: glow
                property: "breath"
                from: 0
                to: 1
                duration: 1200
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: glow
                property: "breath"
                from: 1
                to: 0
                duration: 1200
                easing.type: Easing.InOutQuad
            }
        }
    }

    Column {
        id: leading
        anchors.left: parent.left
        anchors.right: trailing.left
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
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
                Accessible.ignored: true
            }
            MurmurChip {
                objectName: "modelCardBundledChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.isBundled
                text: root.viewModel.bundledBadgeText
                size: MurmurChip.Micro
                foreground: Design.colors.secondaryText
            }
            Row {
                objectName: "modelCardBadgeRow"
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                visible: root.viewModel.badgeText.length > 0
                opacity: root.stateLook
                Rectangle {
                    id: badge
                    objectName: "modelCardBadge"
                    readonly property color tone: root.viewModel.badgeTone === ModelCardViewModel.Error
                                                  ? Design.colors.errorRed : Design.colors.accent
                    anchors.verticalCenter: parent.verticalCenter
                    implicitWidth: badgeText.implicitWidth + 12
                    implicitHeight: badgeText.implicitHeight + 4
                    width: implicitWidth
                    height: implicitHeight
                    radius: height / 2
                    color: Design.colors.withOpacity(badge.tone, 0.15)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.viewModel.badgeText
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: root.viewModel.badgeText
                        textFormat: Text.PlainText
                        font.pixelSize: 10
                        font.weight: Font.Medium
                        color: badge.tone
                        Accessible.ignored: true
                    }
                }
                Text {
                    objectName: "modelCardSpeed"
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
            objectName: "modelCardDescription"
            width: leading.width
            text: root.viewModel.modelDescription
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            HoverHandler {
                id: descriptionHover
            }
            Basic.ToolTip.visible: descriptionHover.hovered
            Basic.ToolTip.text: root.viewModel.descriptionHelp
            Basic.ToolTip.delay: 500
        }

        ComponentHost {
            objectName: "modelCardExtraContent"
            width: leading.width
            height: implicitHeight
            visible: root.extraContent !== null
            active: root.extraContent !== null
            component: root.extraContent
        }

        Row {
            spacing: 6
            Text {
                objectName: "modelCardSize"
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.approximateSize
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Design.colors.tertiaryText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "modelCardFooterDot"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.footerAccessory !== null
                text: "\u00b7"
                font.pixelSize: 11
                color: Design.colors.tertiaryText
                Accessible.ignored: true
            }
            ComponentHost {
                objectName: "modelCardFooterAccessory"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.footerAccessory !== null
                active: root.footerAccessory !== null
                fillsHost: false
                component: root.footerAccessory
            }
        }
    }

    // The trailing control: the reason the model cannot be used, or one
    // 44 × 32 box whose content follows the state.
    Item {
        id: trailing
        objectName: "modelCardTrailing"
        opacity: root.stateLook
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: root.control === ModelCardViewModel.Reason ? reason.width : 44
        height: root.control === ModelCardViewModel.Reason ? reason.height : 32

        Text {
            id: reason
            objectName: "modelCardReason"
            anchors.right: parent.right
            visible: root.control === ModelCardViewModel.Reason
            width: Math.min(implicitWidth, 170)
            text: root.viewModel.unavailableReason
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignRight
            font.pixelSize: 10
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ModelCardSlotButton {
            visible: root.control === ModelCardViewModel.CancelButton
                     || root.control === ModelCardViewModel.RetryButton
                     || root.control === ModelCardViewModel.DownloadButton
                     || root.control === ModelCardViewModel.DeleteButton
            systemImage: root.viewModel.slotButtonSymbol
            help: root.viewModel.slotHelp
            tint: root.tint(root.viewModel.slotButtonTint)
            subject: root.viewModel.title
            onActivated: root.viewModel.activateSlotButton()
        }
        ModelCardSlot {
            objectName: "modelCardSpinnerSlot"
            visible: root.control === ModelCardViewModel.Spinner
            HoverHandler {
                id: spinnerHover
            }
            Basic.ToolTip.visible: spinnerHover.hovered && root.viewModel.slotHelp.length > 0
            Basic.ToolTip.text: root.viewModel.slotHelp
            Basic.ToolTip.delay: 500
            Basic.BusyIndicator {
                objectName: "modelCardSpinner"
                width: 16
                height: 16
                padding: 0
                running: root.control === ModelCardViewModel.Spinner
                Accessible.ignored: true
            }
        }
        ModelCardSlot {
            objectName: "modelCardInUseSlot"
            visible: root.control === ModelCardViewModel.InUseMark
            ModelCardInUseMark {
            }
        }
    }

    Rectangle {
        objectName: "modelCardBorder"
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1
        border.color: Design.dark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
        Accessible.ignored: true
    }

    FocusRing {
        target: root
        cornerRadius: 12
        visible: root.activeFocus && root.visible
    }

    StorageRowMenu {
        id: menu
        objectName: "modelCardMenu"
        entryWidth: Math.max(reveal.implicitWidth, remove.implicitWidth)
        SidebarMenuEntry {
            id: reveal
            objectName: "modelCardShowInFinderItem"
            visible: root.viewModel.offersShowInFinder
            height: visible ? implicitHeight : 0
            text: root.viewModel.showInFinderText
            symbol: "folder"
            onTriggered: root.viewModel.showInFinder()
        }
        Basic.MenuSeparator {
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
            objectName: "modelCardDeleteItem"
            visible: root.viewModel.offersDelete
            height: visible ? implicitHeight : 0
            text: root.viewModel.deleteText
            symbol: "trash"
            destructive: true
            onTriggered: root.viewModel.deleteFromMenu()
        }
    }
}
