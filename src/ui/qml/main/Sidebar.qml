pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The sidebar as it stands until the full one exists: the five destinations
// (those not built yet disabled, with a tooltip saying so) and the history
// filters with their counts. The meeting filter's row has a context menu
// with the manual meeting start (right click, the Menu key or Shift+F10)
// where meeting recording exists.
Rectangle {
    id: root
    required property SidebarViewModel viewModel
    required property int selectedPage
    signal pageChosen(int page)
    objectName: "sidebar"
    color: Design.colors.sidebarBackground
    readonly property bool hasMeetingMenu: root.viewModel.meetingManualStart !== null
                                           && root.viewModel.meetingManualStart.isAvailable

    // At a point of `row`; from the keyboard its first entry takes the keys.
    function openMeetingMenu(row: Item, x: real, y: real, byKeyboard: bool) {
        if (!root.hasMeetingMenu)
            return
        meetingMenu.popup(row, x, y)
        if (byKeyboard)
            meetingMenu.currentIndex = 0
    }

    Basic.Menu {
        id: meetingMenu
        objectName: "sidebarMeetingMenu"
        // Qt 6.4's Menu does not widen to its entries' labels.
        width: Math.max(180, meetingStart.implicitWidth + meetingMenu.leftPadding + meetingMenu.rightPadding)
        topPadding: 4
        bottomPadding: 4
        leftPadding: 4
        rightPadding: 4
        background: Rectangle {
            implicitWidth: 180
            implicitHeight: 20
            radius: 8
            antialiasing: true
            color: Design.colors.cardBackground
            border.width: 1
            border.color: Design.colors.subtleBorder
        }
        MeetingSidebarStartMenuItem {
            id: meetingStart
            model: root.viewModel.meetingManualStart
        }
    }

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
                id: filterRow
                required property int filter
                required property string title
                required property int count
                required property bool isSelected
                required property bool isMeeting
                objectName: "sidebarFilter" + filter
                width: parent.width
                label: title
                countText: count.toString()
                selected: isSelected && root.selectedPage === MainWindowViewModel.Home
                onClicked: {
                    root.viewModel.selectFilter(filter)
                    root.pageChosen(MainWindowViewModel.Home)
                }
                TapHandler {
                    acceptedButtons: Qt.RightButton
                    enabled: filterRow.isMeeting && root.hasMeetingMenu
                    onTapped: eventPoint => root.openMeetingMenu(filterRow, eventPoint.position.x,
                                                                 eventPoint.position.y, false)
                }
                Keys.onPressed: event => {
                    const opens = event.key === Qt.Key_Menu
                                  || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
                    if (!opens || !filterRow.isMeeting || !root.hasMeetingMenu)
                        return
                    root.openMeetingMenu(filterRow, 0, filterRow.height, true)
                    event.accepted = true
                }
            }
        }
    }
}
