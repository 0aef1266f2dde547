pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The sidebar as it stands until the full one exists: the five destinations
// (those not built yet disabled, with a tooltip saying so) and the history
// filters with their counts.
Rectangle {
    id: root
    required property SidebarViewModel viewModel
    required property int selectedPage
    signal pageChosen(int page)
    objectName: "sidebar"
    color: Design.colors.sidebarBackground

    Column {
        anchors.fill: parent
        anchors.topMargin: 16
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 2

        Repeater {
            model: root.viewModel.pages
            delegate: SidebarRow {
                required property int page
                required property string title
                required property string symbol
                required property bool available
                required property string tooltip
                objectName: "sidebarPage" + page
                width: parent.width
                label: title
                symbolName: symbol
                enabled: available
                selected: root.selectedPage === page
                tooltipText: tooltip
                onClicked: root.pageChosen(page)
            }
        }

        Item {
            width: parent.width
            height: 16
        }
        Text {
            leftPadding: 10
            text: root.viewModel.historyTitle
            color: Design.colors.tertiaryText
            font.pixelSize: 11
            font.weight: Font.DemiBold
        }
        Repeater {
            model: root.viewModel.filters
            delegate: SidebarRow {
                required property int filter
                required property string title
                required property int count
                required property bool isSelected
                objectName: "sidebarFilter" + filter
                width: parent.width
                label: title
                countText: count.toString()
                selected: isSelected && root.selectedPage === MainWindowViewModel.Home
                onClicked: {
                    root.viewModel.selectFilter(filter)
                    root.pageChosen(MainWindowViewModel.Home)
                }
            }
        }
    }
}
