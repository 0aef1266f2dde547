pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A filter without notes: its symbol, title and subtitle, a third of the
// way down; the meeting filter's offers a manual meeting start below them.
Item {
    id: root
    required property HomeListViewModel viewModel
    objectName: "filterEmptyState"

    Column {
        x: (root.width - width) / 2
        y: (root.height - height) / 3
        width: Math.min(root.width, 420)
        spacing: 24
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72
            height: 72
            Accessible.ignored: true
            Rectangle {
                anchors.fill: parent
                radius: 36
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.08)
            }
            MurmurSymbol {
                objectName: "filterEmptySymbol"
                anchors.centerIn: parent
                name: root.viewModel.filterEmptySymbol
                size: 28
                font.weight: Font.Light
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.6)
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                objectName: "filterEmptyTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.filterEmptyTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Design.colors.primaryText
                font.pixelSize: 17
                font.weight: Font.Medium
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.filterEmptySubtitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Design.colors.secondaryText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
        MeetingListStartButton {
            anchors.horizontalCenter: parent.horizontalCenter
            model: root.viewModel.isMeetingFilter ? root.viewModel.meetingManualStart : null
        }
    }
}
