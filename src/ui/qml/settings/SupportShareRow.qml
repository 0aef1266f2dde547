pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// The share link to the maker's web site. The desktop has no share sheet, so
// the row opens a menu: copy the link, or write it into a new e-mail.
SettingsClickableRow {
    id: root
    required property FeedbackSettingsViewModel viewModel

    objectName: "supportShareRow"
    Accessible.name: root.viewModel.shareTitle
    Accessible.description: root.viewModel.shareUrl
    onClicked: {
        menu.byKeyboard = root.visualFocus
        menu.popup(root, 0, root.height)
    }

    Basic.Menu {
        id: menu
        objectName: "supportShareMenu"
        // Opened from the keyboard, its first entry takes the keys.
        property bool byKeyboard: false
        onOpened: {
            if (!menu.byKeyboard)
                return
            menu.currentIndex = 0
            copyLink.forceActiveFocus(Qt.TabFocusReason)
        }
        // Qt 6.4's Menu does not widen to its entries' labels.
        width: Math.max(200, copyLink.implicitWidth, emailLink.implicitWidth) + menu.leftPadding + menu.rightPadding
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
            id: copyLink
            objectName: "supportCopyLinkItem"
            text: root.viewModel.copyLinkText
            symbol: "doc.on.doc"
            onTriggered: root.viewModel.copyShareLink()
        }
        SidebarMenuEntry {
            id: emailLink
            objectName: "supportEmailLinkItem"
            text: root.viewModel.emailLinkText
            symbol: "envelope"
            onTriggered: root.viewModel.emailShareLink()
        }
    }

    contentItem: RowLayout {
        spacing: 8
        SettingsRowIcon {
            name: "heart"
        }
        Text {
            objectName: "settingsRowTitle"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: root.viewModel.shareTitle
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Design.colors.primaryText
        }
        MurmurSymbol {
            objectName: "settingsRowArrow"
            name: "chevron.right"
            size: 12
            font.weight: Font.Medium
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
        }
    }
}
