pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Design

// The card header's button row as the card's rules lay it out: Save and
// Cancel while editing, the recovery buttons of an import problem, the two
// buttons of a placeholder nothing works on, or the copy slot (its button,
// or the copied badge) and the more-actions menu. It fades in as it comes.
Row {
    id: root
    required property NoteCardViewModel card
    // Whether Tab stops at the row's buttons.
    property bool takesTab: true
    readonly property var toolbar: root.card ? root.card.toolbar : ({})
    // The more-actions menu is open: the card keeps the row for it.
    readonly property bool menuOpen: more.menuOpen
    spacing: 8
    leftPadding: 2
    rightPadding: 2
    opacity: 0
    Component.onCompleted: fadeIn.start()
    NumberAnimation {
        id: fadeIn
        target: root
        property: "opacity"
        to: 1
        duration: Tokens.standardAnimation.duration
        easing: Tokens.standardAnimation.easing
    }

    Repeater {
        model: root.toolbar.buttons ?? []
        delegate: ActionIconButton {
            required property var modelData
            objectName: "cardToolbarButton-" + modelData.id
            icon: modelData.symbol
            help: modelData.help
            isDisabled: !modelData.enabled
            isDestructive: modelData.destructive
            takesTab: root.takesTab
            onAction: root.card.runButton("toolbar", modelData.id)
        }
    }
    CopiedBadge {
        objectName: "cardCopiedBadge"
        visible: root.toolbar.copySlot === 1
        help: root.toolbar.badgeHelp ?? ""
    }
    MoreActionsButton {
        id: more
        objectName: "cardMoreActionsButton"
        visible: root.toolbar.showsMoreActions === true
        help: root.toolbar.moreActionsHelp ?? ""
        takesTab: root.takesTab
        onAboutToOpen: more.entries = root.card.menuEntries(false)
        onEntryTriggered: id => root.card.runMenuEntry(false, id)
    }
}
