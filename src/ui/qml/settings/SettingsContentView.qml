pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// Every setting on one scrolling page, shown standalone in the settings
// window and embedded as the main window's settings destination. While the
// Recycle Bin is asked for, the bin's page stands in place of all of it;
// coming back builds the page again from its top.
FocusScope {
    id: root
    required property SettingsContentViewModel viewModel

    objectName: "settingsContentView"
    Accessible.ignored: true

    // The page takes the keyboard on the turn after it appears. Escape
    // leaves the Recycle Bin for the page, as its back button does; else it
    // is the window's when standalone (it closes it), and embedded it goes on
    // to the main window, which leaves the page.
    Keys.onEscapePressed: event => {
        if (root.viewModel.showRecycleBin)
            root.viewModel.showRecycleBin = false
        else
            event.accepted = root.viewModel.isStandalone
    }
    // The page itself is no Tab stop. Qt 6.4 sends Tab from it in the main
    // window to the window's first stop, the sidebar, rather than to the
    // page's first control, so the page hands it on; from a control Tab goes
    // its usual way.
    Keys.onTabPressed: event => {
        const focused = root.Window.activeFocusItem
        if (focused !== root && focused !== pageLoader) {
            event.accepted = false
            return
        }
        const next = pageLoader.nextItemInFocusChain(true)
        if (next)
            next.forceActiveFocus(Qt.TabFocusReason)
    }

    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
    }

    // Shown again after it was hidden, the window shows the page anew.
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (!(root.Window.window?.visible ?? false) || root.viewModel.showRecycleBin)
                return
            root.viewModel.appeared()
            // A statement of its own: a line that opens with a parenthesis
            // would otherwise call what the line above returned.
            const page = pageLoader.item as SettingsPageScroll
            page?.sectionsAppeared()
        }
    }
    Connections {
        target: root.viewModel
        function onFocusRequested() {
            root.forceActiveFocus()
        }
        function onScrollRequested(anchor: string) {
            (pageLoader.item as SettingsPageScroll)?.scrollToAnchor(anchor)
        }
    }

    ComponentHost {
        id: pageLoader
        objectName: "settingsPageHost"
        anchors.fill: parent
        focus: true
        component: root.viewModel.showRecycleBin ? recycleBinPage : settingsPage
        // A page built in a window not shown yet appears with the window.
        onLoaded: {
            if (!root.viewModel.showRecycleBin && (root.Window.window?.visible ?? false))
                root.viewModel.appeared()
        }
    }

    // The acknowledgements as a sheet over the page; each opening shows a page
    // made anew, and any way of closing it (Done, Return, Escape) clears the flag.
    MurmurPopup {
        id: acknowledgementsSheet
        objectName: "acknowledgementsSheet"
        anchors.centerIn: parent
        width: Math.min(root.width - 80, 720)
        height: root.height - 80
        modal: true
        focus: true
        padding: 0
        closePolicy: Basic.Popup.CloseOnEscape
        visible: root.viewModel.showAcknowledgements
        onClosed: root.viewModel.showAcknowledgements = false
        background: Rectangle {
            radius: 12
            color: Design.colors.appBackground
            border.color: Design.colors.withOpacity(Design.colors.secondaryText, 0.2)
        }
        ComponentHost {
            anchors.fill: parent
            focus: true
            active: acknowledgementsSheet.visible
            Keys.onReturnPressed: acknowledgementsSheet.close()
            Keys.onEnterPressed: acknowledgementsSheet.close()
            // The page's view model goes with the page.
            component: Component {
                AcknowledgementsView {
                    id: acknowledgements
                    viewModel: root.viewModel.makeAcknowledgements(acknowledgements)
                    onDone: acknowledgementsSheet.close()
                }
            }
        }
    }

    Component {
        id: settingsPage
        SettingsPageScroll {
            viewModel: root.viewModel
        }
    }
    Component {
        id: recycleBinPage
        RecycleBinPage {
            viewModel: root.viewModel.recycleBin
            onBack: root.viewModel.showRecycleBin = false
        }
    }
}
