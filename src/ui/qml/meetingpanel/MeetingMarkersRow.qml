pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels as VM

// The markers set so far: a title, the time chips scrolling sideways, and
// the count, which both stay in place.
Item {
    id: root
    required property VM.MeetingTranscriptMiniView viewModel
    objectName: "meetingMarkersRow"
    implicitHeight: row.implicitHeight + 16

    RowLayout {
        id: row
        x: 14
        y: 8
        width: root.width - 28
        spacing: 10

        Row {
            objectName: "meetingMarkersTitle"
            spacing: 4
            Accessible.role: Accessible.StaticText
            Accessible.name: root.viewModel.markersTitle
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "bookmark.fill"
                size: 11
                color: LivePanelStyle.secondaryText(Design.colors)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.viewModel.markersTitle
                textFormat: Text.PlainText
                font: LivePanelStyle.captionStrongFont
                color: LivePanelStyle.secondaryText(Design.colors)
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }

        ListView {
            id: chips
            objectName: "meetingMarkerChips"
            Layout.fillWidth: true
            implicitHeight: 19
            Layout.preferredHeight: chips.implicitHeight
            orientation: ListView.Horizontal
            spacing: 6
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: root.viewModel.markers
            delegate: Rectangle {
                id: chip
                required property string timeText
                objectName: "meetingMarkerChip"
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                width: chipText.implicitWidth + 16
                height: chipText.implicitHeight + 6
                radius: chip.height / 2
                color: LivePanelStyle.chipFill(Design.colors)
                Accessible.role: Accessible.StaticText
                Accessible.name: chip.timeText
                Text {
                    id: chipText
                    anchors.centerIn: parent
                    text: chip.timeText
                    textFormat: Text.PlainText
                    font.family: LivePanelStyle.captionDigitsFont.family
                    font.pixelSize: LivePanelStyle.captionDigitsFont.pixelSize
                    font.weight: Font.Medium
                    color: LivePanelStyle.primaryText(Design.colors)
                    Accessible.ignored: true
                }
            }
            // Follows the newest marker.
            onCountChanged: chips.positionViewAtEnd()
        }

        Text {
            objectName: "meetingMarkerCount"
            text: root.viewModel.markerCountText
            textFormat: Text.PlainText
            font: LivePanelStyle.captionDigitsFont
            color: LivePanelStyle.secondaryText(Design.colors)
        }
    }
}
