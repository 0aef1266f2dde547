pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The subtitle menu of the video player's bar: subtitles on or off, their
// size, and the way back to their place after a drag (only when moved).
PressButton {
    id: root
    required property VideoPlayerViewModel viewModel
    required property DesignPalette colors
    readonly property alias menu: menu

    objectName: "videoSubtitleMenuButton"
    implicitWidth: 28
    implicitHeight: 28
    focusRingRadius: 14
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: root.viewModel.subtitlesLabel
    Basic.ToolTip.visible: root.hovered && !menu.visible
    Basic.ToolTip.text: root.viewModel.subtitlesLabel
    Basic.ToolTip.delay: 600
    contentItem: Item {
        MurmurSymbol {
            anchors.centerIn: parent
            name: root.viewModel.showsSubtitles ? "captions.bubble.fill" : "captions.bubble"
            size: 14
            font.weight: Font.Medium
            color: root.viewModel.showsSubtitles ? root.colors.primaryText : root.colors.secondaryText
        }
    }
    onClicked: menu.open()

    VideoPlayerMenu {
        id: menu
        // Above the button: the bar sits at the picture's bottom.
        x: 0
        y: -menu.height - 4
        objectName: "videoSubtitleMenu"
        onTrackingBegan: root.viewModel.menuTrackingBegan()
        onTrackingEnded: root.viewModel.menuTrackingEnded()

        VideoPlayerMenuItem {
            objectName: "videoSubtitleMenu.show"
            text: root.viewModel.showSubtitlesLabel
            checked: root.viewModel.showsSubtitles
            onTriggered: root.viewModel.setShowsSubtitles(!root.viewModel.showsSubtitles)
        }
        VideoPlayerMenu {
            id: sizes
            objectName: "videoSubtitleMenu.size"
            title: root.viewModel.subtitleSizeLabel
            // One entry per size, in the sizes' order.
            Component.onCompleted: {
                for (let position = 0; position < root.viewModel.subtitleSizeRawTexts.length; ++position)
                    sizes.addItem(sizeItem.createObject(sizes.contentItem, {position: position}))
            }
            Component {
                id: sizeItem
                VideoPlayerMenuItem {
                    id: entry
                    property int position: -1
                    readonly property string raw: entry.position >= 0
                                                  ? root.viewModel.subtitleSizeRawTexts[entry.position] : ""
                    objectName: "videoSubtitleMenu.size." + entry.raw
                    text: entry.position >= 0 ? root.viewModel.subtitleSizeLabels[entry.position] : ""
                    checked: root.viewModel.subtitleSizeRaw === entry.raw
                    onTriggered: {
                        root.viewModel.chooseSubtitleSize(entry.raw)
                        menu.dismiss()
                    }
                }
            }
        }
        Basic.MenuSeparator {
            topPadding: 4
            bottomPadding: 4
            contentItem: Rectangle {
                implicitHeight: 1
                color: Design.colors.divider
            }
        }
        VideoPlayerMenuItem {
            objectName: "videoSubtitleMenu.reset"
            text: root.viewModel.resetSubtitlePositionLabel
            enabled: root.viewModel.canResetSubtitlePosition
            onTriggered: root.viewModel.resetSubtitlePosition()
        }
    }
}
