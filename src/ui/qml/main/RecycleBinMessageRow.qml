pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The card of one note in the Recycle Bin: its source and heading with the
// days it has left, its text, and playback, restore and delete for ever.
Rectangle {
    id: root
    required property RecycleBinViewModel viewModel
    required property string messageId
    required property string heading
    required property string messageText
    required property string daysLeftText
    required property bool isUrgent
    required property string sourceSymbol
    required property string durationText
    required property bool canPlay
    required property bool isPlaying
    required property bool isBusy

    objectName: "recycleBinCard"
    implicitHeight: content.implicitHeight + 32
    radius: 12
    antialiasing: true
    color: Design.colors.cardBackgroundSoft
    border.width: 1
    border.color: Design.colors.subtleBorder

    Column {
        id: content
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12

        Item {
            objectName: "recycleBinCardHeading"
            width: parent.width
            height: Math.max(sourceIcon.implicitHeight, headingText.implicitHeight, daysLeft.implicitHeight)

            MurmurSymbol {
                id: sourceIcon
                objectName: "recycleBinSourceSymbol"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                name: root.sourceSymbol
                color: Design.colors.primaryText
            }
            Text {
                id: headingText
                objectName: "recycleBinHeading"
                anchors.left: sourceIcon.right
                anchors.leftMargin: 8
                anchors.right: daysLeft.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.heading
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.name: text
            }
            Text {
                id: daysLeft
                objectName: "recycleBinDaysLeft"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.daysLeftText
                font.pixelSize: 11
                font.weight: Font.Medium
                color: root.isUrgent ? Design.colors.errorRed : Design.colors.secondaryText
                Accessible.name: text
            }
        }

        TextEdit {
            id: bodyText
            objectName: "recycleBinText"
            width: parent.width
            // At most four lines; the rest stays selectable text below the cut.
            height: Math.min(implicitHeight, bodyMetrics.lineSpacing * 4)
            clip: true
            text: root.messageText
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 13
            color: Design.colors.primaryText
            selectionColor: Design.colors.playbackBandFill
            selectedTextColor: Design.colors.primaryText
            Accessible.name: text

            FontMetrics {
                id: bodyMetrics
                font: bodyText.font
            }
        }

        Item {
            objectName: "recycleBinActions"
            width: parent.width
            height: Math.max(playback.implicitHeight, restoreButton.implicitHeight)

            PressButton {
                id: playback
                objectName: "recycleBinPlayback"
                visible: root.canPlay
                enabled: !root.isBusy
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                opacity: root.isBusy ? 0.5 : 1
                readonly property string tooltip: root.isPlaying ? root.viewModel.stopTooltip : root.viewModel.playTooltip
                Accessible.name: playback.tooltip
                ToolTip.visible: playback.hovered
                ToolTip.delay: 600
                ToolTip.text: playback.tooltip
                onClicked: root.viewModel.togglePlayback(root.messageId)

                contentItem: Row {
                    spacing: 6
                    MurmurSymbol {
                        objectName: "recycleBinPlaybackSymbol"
                        width: 24
                        height: 24
                        name: root.isPlaying ? "pause" : "waveform.path.ecg"
                        size: 16
                        font.weight: Font.Normal
                        color: Design.colors.primaryText
                    }
                    Text {
                        objectName: "recycleBinDuration"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.durationText
                        font.pixelSize: 13
                        color: Design.colors.secondaryText
                        Accessible.ignored: true
                    }
                }
            }

            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                BusyIndicator {
                    objectName: "recycleBinProgress"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.isBusy
                    running: root.isBusy
                    implicitWidth: 16
                    implicitHeight: 16
                }
                RecycleBinActionButton {
                    id: restoreButton
                    objectName: "recycleBinRestoreButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.restoreTitle
                    systemImage: "arrow.uturn.backward"
                    enabled: !root.isBusy
                    onClicked: root.viewModel.restore(root.messageId)
                }
                RecycleBinActionButton {
                    objectName: "recycleBinDeleteForeverButton"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.deleteForeverTitle
                    systemImage: "trash"
                    isDestructive: true
                    enabled: !root.isBusy
                    onClicked: root.viewModel.deleteForever(root.messageId)
                }
            }
        }
    }
}
