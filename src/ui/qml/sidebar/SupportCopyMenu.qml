pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The support copies of the sidebar's feedback button and the settings'
// e-mail row: the address, the device information and the diagnostics
// report, the last two disabled with a reason while the build has none.
Basic.Menu {
    id: menu
    required property SidebarFeedbackViewModel viewModel
    // Where the menu opens and where the focus goes back when it closes.
    required property Item owner
    objectName: "feedbackMenu"

    // At a point of the button; from the keyboard its first entry takes the keys.
    function openAt(x: real, y: real, byKeyboard: bool) {
        menu.popup(menu.owner, x, y)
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
        if (menu.owner.visible && menu.owner.Window.window)
            menu.owner.forceActiveFocus(Qt.PopupFocusReason)
    }

    SidebarMenuEntry {
        id: copyEmail
        objectName: "feedbackCopyEmailItem"
        text: menu.viewModel.copyEmailText
        symbol: "envelope"
        onTriggered: menu.viewModel.copyEmail()
    }
    SidebarMenuEntry {
        id: copyDeviceInfo
        objectName: "feedbackCopyDeviceInfoItem"
        text: menu.viewModel.copyDeviceInfoText
        symbol: "doc.on.doc"
        enabled: menu.viewModel.diagnosticsAvailable
        tooltipText: menu.viewModel.diagnosticsAvailable ? "" : menu.viewModel.diagnosticsUnavailableText
        onTriggered: menu.viewModel.copyDeviceInfo()
    }
    SidebarMenuEntry {
        id: copyDiagnostics
        objectName: "feedbackCopyDiagnosticsItem"
        text: menu.viewModel.copyDiagnosticsText
        symbol: "doc.text.magnifyingglass"
        enabled: menu.viewModel.diagnosticsAvailable
        tooltipText: menu.viewModel.diagnosticsAvailable ? "" : menu.viewModel.diagnosticsUnavailableText
        onTriggered: menu.viewModel.copyDiagnostics()
    }
}
