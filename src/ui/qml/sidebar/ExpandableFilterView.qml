pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The history categories under Home. Opening lets the rows in one after
// another, 30 ms apart, as the list grows to its height; closing folds the
// list at once. A row's click chooses its category; its menu comes from the
// sidebar.
Item {
    id: root
    required property SidebarViewModel viewModel
    required property bool isExpanded
    signal menuRequested(Item row, int filter, bool isMeeting, real x, real y, bool byKeyboard)
    objectName: "expandableFilterView"

    // 0 folded, 1 open: the height the host lays out by follows it, so the
    // rows below move with the list.
    property real openness: root.isExpanded ? 1 : 0
    implicitHeight: rows.implicitHeight * root.openness
    // Only while folded or opening: open, a row's focus ring stands just
    // outside the row, as on every other row of the column, and a clip
    // would cut it off at the list's edges.
    clip: root.openness < 1
    // Set once made: the list made open shows open at once.
    property bool completed: false
    Component.onCompleted: root.completed = true
    // Only the opening moves; the list folds at once.
    onIsExpandedChanged: {
        if (!root.completed)
            return
        opening.stop()
        root.openness = 0
        if (root.isExpanded)
            opening.start()
    }
    NumberAnimation {
        id: opening
        target: root
        property: "openness"
        to: 1
        duration: Tokens.springAnimation.duration
        easing: Tokens.springAnimation.easing
    }

    Column {
        id: rows
        x: 20
        width: root.width - 20
        spacing: 2
        Repeater {
            model: root.viewModel.filters
            delegate: FilterSubItemRow {
                id: row
                required property int index
                required property int filter
                required title
                required property string symbol
                required countText
                required showsCount
                required isSelected
                required property bool isMeeting
                objectName: "sidebarFilter" + filter
                width: rows.width
                // Folded rows take no Tab.
                enabled: root.isExpanded
                focusPolicy: root.isExpanded ? Qt.StrongFocus : Qt.NoFocus
                symbolName: row.symbol
                // 0 hidden, 1 in place: each row comes in 30 ms after the one
                // above it; folding hides them at once.
                property real appearance: root.isExpanded ? 1 : 0
                opacity: row.appearance
                transform: Translate {
                    y: -8 * (1 - row.appearance)
                }
                Connections {
                    target: root
                    function onIsExpandedChanged() {
                        if (!root.completed)
                            return
                        appear.stop()
                        row.appearance = 0
                        if (root.isExpanded)
                            appear.start()
                    }
                }
                SequentialAnimation {
                    id: appear
                    PauseAnimation {
                        duration: row.index * 30
                    }
                    NumberAnimation {
                        target: row
                        property: "appearance"
                        to: 1
                        duration: Tokens.springAnimation.duration
                        easing: Tokens.springAnimation.easing
                    }
                }
                onClicked: root.viewModel.selectFilter(row.filter)
                onMenuRequested: (x, y, byKeyboard) => root.menuRequested(row, row.filter, row.isMeeting, x, y,
                                                                          byKeyboard)
            }
        }
    }
}
