pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// One destination of the sidebar: its row and, for Home, the history
// filters below it. The row's click goes to the view model, which asks the
// main window to show the page.
Column {
    id: entry
    required property SidebarViewModel viewModel
    required property int index
    required property int item
    required property string title
    required property string symbol
    required property bool isBeta
    required property bool hasChevron
    required property bool isAvailable
    required property string tooltip
    required property bool isSelected
    required property bool hasExpandedChildren
    required property bool isCurrent
    readonly property alias row: row
    signal filterMenuRequested(Item row, int filter, bool isMeeting, real x, real y, bool byKeyboard)
    spacing: 2

    SidebarItemView {
        id: row
        objectName: "sidebarPage" + entry.item
        width: entry.width
        title: entry.title
        symbolName: entry.symbol
        isBeta: entry.isBeta
        betaText: entry.viewModel.betaText
        hasChevron: entry.hasChevron
        isSelected: entry.isSelected
        hasExpandedChildren: entry.hasExpandedChildren
        enabled: entry.isAvailable
        tooltipText: entry.tooltip
        // The page shown, also Home under a chosen category.
        Accessible.selected: entry.isCurrent
        onClicked: entry.viewModel.selectItem(entry.item)
    }
    ComponentHost {
        width: entry.width
        active: entry.hasChevron
        visible: entry.hasChevron
        fillsHost: false
        component: Component {
            ExpandableFilterView {
                width: entry.width
                viewModel: entry.viewModel
                isExpanded: entry.viewModel.isHistoryExpanded
                onMenuRequested: (row, filter, isMeeting, x, y, byKeyboard) => entry.filterMenuRequested(
                                     row, filter, isMeeting, x, y, byKeyboard)
            }
        }
    }
}
