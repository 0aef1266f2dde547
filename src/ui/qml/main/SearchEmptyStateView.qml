pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// A search that found nothing, with the query in its second line.
Item {
    id: root
    required property HomeListViewModel viewModel
    objectName: "searchEmptyState"

    Column {
        anchors.centerIn: parent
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
                anchors.centerIn: parent
                name: "magnifyingglass"
                size: 28
                font.weight: Font.Light
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.6)
            }
        }
        Column {
            width: parent.width
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.searchNoResultsTitle
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: Design.colors.primaryText
                font.pixelSize: 17
                font.weight: Font.Medium
            }
            Text {
                objectName: "searchEmptySubtitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.searchNoResultsSubtitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                textFormat: Text.PlainText
                color: Design.colors.secondaryText
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
}
