pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// A card's menu built from a list of entries, as the card's rules give
// them: {kind: "action" | "divider" | "submenu", id, name, symbol, enabled,
// destructive, checkable, checked, help, children}. A chosen entry reports
// its id, also from a submenu; a checkable one shows its check mark in the
// symbol's place and reports its id whether checked or not. A disabled
// entry shows but cannot be chosen, and explains itself with its help as a
// tooltip. The keyboard moves over the enabled entries
// (Up, Down, Right into a submenu, Left out of it), Return chooses, Escape
// closes.
Basic.Menu {
    id: root
    property var entries: []
    signal entryTriggered(string id)

    // As a context menu, at a point of `item`.
    function popupAt(item: Item, x: real, y: real) {
        root.rebuildIfStale()
        root.returnFocus = item.Window.activeFocusItem
        root.popup(item, x, y)
    }
    // Below a button, its leading edges aligned.
    function openBelow(button: Item) {
        root.rebuildIfStale()
        root.returnFocus = button.Window.activeFocusItem
        root.popup(button, 0, button.height)
    }

    // Where the keyboard was when the menu opened. A closing popup hands the
    // focus to the window's root item, so the list or the button the menu
    // was opened from would lose the keyboard; it goes back there, unless a
    // chosen entry took it elsewhere.
    property Item returnFocus: null
    function giveFocusBack() {
        const back = root.returnFocus
        root.returnFocus = null
        if (!back || !back.visible || !back.Window.window)
            return
        const now = back.Window.activeFocusItem
        if (now === null || now === back.Window.window.contentItem)
            back.forceActiveFocus(Qt.PopupFocusReason)
    }

    focus: true
    topPadding: 4
    bottomPadding: 4
    leftPadding: 4
    rightPadding: 4
    delegate: entryComponent
    background: MenuBackground {}

    component MenuBackground: Rectangle {
        implicitWidth: 180
        implicitHeight: 20
        radius: 8
        antialiasing: true
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
    }

    // An entry, also the opener of a submenu (the menu makes those from its
    // delegate).
    Component {
        id: entryComponent
        Basic.MenuItem {
            id: entry
            property string entryId
            property string symbol
            property bool destructive: false
            // The mark the rules gave: a click toggles a checkable button's
            // own `checked`, which goes back to it, since what the choice
            // does is the rules' to say and the menu is made anew.
            property bool entryChecked: false
            property bool hasSubmenu: entry.subMenu !== null
            readonly property color labelColor: !entry.enabled ? Design.colors.tertiaryText
                                               : entry.destructive ? Design.colors.errorRed : Design.colors.primaryText
            // Symbol, gap, label and room for a submenu's arrow.
            implicitWidth: entry.leftPadding + entry.rightPadding + 16 + 8 + labelMetrics.advanceWidth + 24
            implicitHeight: 26
            leftPadding: 8
            rightPadding: 8
            topPadding: 0
            bottomPadding: 0
            indicator: null
            checked: entry.entryChecked
            onToggled: entry.checked = Qt.binding(() => entry.entryChecked)
            Keys.onReturnPressed: entry.clicked()
            Keys.onEnterPressed: entry.clicked()
            Accessible.name: entry.text
            Accessible.checkable: entry.checkable
            Accessible.checked: entry.checkable && entry.checked
            TextMetrics {
                id: labelMetrics
                font.pixelSize: 13
                text: entry.text
            }
            contentItem: Row {
                spacing: 8
                MurmurSymbol {
                    objectName: entry.checkable && entry.checked ? "menuCheckMark" : ""
                    width: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: entry.checkable ? (entry.checked ? "checkmark" : "") : entry.symbol
                    size: 13
                    font.weight: Font.Medium
                    color: entry.labelColor
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.text
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: entry.labelColor
                    maximumLineCount: 1
                }
            }
            arrow: MurmurSymbol {
                x: entry.width - width - 8
                anchors.verticalCenter: parent.verticalCenter
                visible: entry.hasSubmenu
                name: "chevron.right"
                size: 11
                font.weight: Font.Medium
                color: entry.labelColor
            }
            background: Rectangle {
                implicitHeight: 26
                radius: 4
                color: entry.highlighted && entry.enabled ? Design.colors.sidebarSelected : "transparent"
            }
        }
    }

    // A disabled entry: the entry's look inside a wrapper that is not an
    // item of the menu's own, so the keyboard passes over it; the wrapper
    // stays enabled to follow the pointer and show the help.
    Component {
        id: disabledComponent
        Item {
            id: disabled
            property string help
            property string text
            property Item look: null
            readonly property bool isHovered: hover.hovered
            implicitWidth: disabled.look ? disabled.look.implicitWidth : 0
            implicitHeight: disabled.look ? disabled.look.implicitHeight : 0
            Accessible.role: Accessible.MenuItem
            Accessible.name: disabled.text
            Accessible.description: disabled.help
            HoverHandler {
                id: hover
            }
            Basic.ToolTip.visible: hover.hovered && disabled.help.length > 0
            Basic.ToolTip.text: disabled.help
            Basic.ToolTip.delay: 500
        }
    }

    component Divider: Basic.MenuSeparator {
        topPadding: 4
        bottomPadding: 4
        contentItem: Rectangle {
            implicitWidth: 160
            implicitHeight: 1
            color: Design.colors.divider
        }
    }

    component SubMenu: Basic.Menu {
        focus: true
        topPadding: 4
        bottomPadding: 4
        leftPadding: 4
        rightPadding: 4
        background: MenuBackground {}
    }

    Component {
        id: dividerComponent
        Divider {}
    }
    Component {
        id: subMenuComponent
        SubMenu {}
    }

    // The entries change while the menu is closed; an open menu keeps what
    // it shows until it closes.
    property bool stale: true
    // Set once made: the entries arrive while the menu is being made,
    // before its own properties have their first values.
    property bool completed: false
    onEntriesChanged: {
        root.stale = true
        if (root.completed && !root.visible)
            root.rebuildIfStale()
    }
    onClosed: {
        root.giveFocusBack()
        root.rebuildIfStale()
    }
    Component.onCompleted: {
        root.completed = true
        root.rebuildIfStale()
    }

    function rebuildIfStale() {
        if (!root.stale)
            return
        root.stale = false
        root.discard()
        root.fill(root, root.entries ?? [])
    }
    // Everything here was made from the entries and belongs to the menu
    // (made inside its own list, so the garbage collector leaves it alone
    // while it shows); a submenu goes with its opener.
    function discard() {
        root.clear(root)
    }
    // The helpers below take their menu untyped: with a parameter typed as
    // the Basic Menu, Qt 6.4 adds and takes the items on some other object
    // than the menu passed in, and the menu shows nothing.
    function clear(menu) {
        while (menu.count > 0) {
            const opened = menu.itemAt(0)
            const sub = opened ? (opened.subMenu ?? null) : null
            if (sub) {
                // The opener is the menu's own: removing the submenu
                // destroys both.
                root.clear(sub)
                menu.removeMenu(sub)
                continue
            }
            const item = menu.takeItem(0)
            if (item)
                item.destroy()
        }
    }
    function fill(menu, entries) {
        let widest = 0
        for (const entry of entries) {
            const made = root.make(menu, entry)
            if (made)
                widest = Math.max(widest, made.implicitWidth)
        }
        menu.width = Math.max(180, widest + menu.leftPadding + menu.rightPadding)
    }
    // Rows are made inside the menu's own list, which the menu then moves
    // them within: a row made with the menu itself as its parent would be an
    // item outside any scene until then.
    function make(menu, entry) {
        const kind = entry.kind ?? "action"
        if (kind === "divider") {
            const divider = dividerComponent.createObject(menu.contentItem)
            menu.addItem(divider)
            return divider
        }
        const texts = {
            entryId: entry.id ?? "",
            text: entry.name ?? "",
            symbol: entry.symbol ?? "",
            destructive: entry.destructive === true,
            checkable: entry.checkable === true,
            entryChecked: entry.checked === true
        }
        if (entry.enabled === false) {
            const disabled = disabledComponent.createObject(menu.contentItem, {help: entry.help ?? "", text: texts.text})
            texts.enabled = false
            texts.hasSubmenu = kind === "submenu"
            const look = entryComponent.createObject(disabled, texts)
            look.anchors.fill = disabled
            disabled.look = look
            menu.addItem(disabled)
            return disabled
        }
        if (kind === "submenu") {
            const sub = subMenuComponent.createObject(root, {title: texts.text, delegate: entryComponent,
                                                             objectName: "submenu-" + texts.entryId})
            root.fill(sub, entry.children ?? [])
            menu.addMenu(sub)
            // Qt 6.4's Menu makes a submenu's opener from its own MenuItem
            // rather than from the delegate, so the opener may not carry the
            // entry's look.
            const opener = menu.itemAt(menu.count - 1)
            if (opener && "entryId" in opener) {
                opener.entryId = texts.entryId
                opener.symbol = texts.symbol
                opener.destructive = texts.destructive
            }
            return opener
        }
        const item = entryComponent.createObject(menu.contentItem, texts)
        const id = texts.entryId
        item.triggered.connect(() => root.entryTriggered(id))
        menu.addItem(item)
        return item
    }
}
