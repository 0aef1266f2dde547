pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The playback-rate menu of the video player's bar: the rate as its label,
// the five rates as its entries, the current one checked.
PressButton {
    id: root
    required property VideoPlayerViewModel viewModel
    required property DesignPalette colors
    readonly property alias menu: menu

    objectName: "videoRateMenuButton"
    implicitWidth: Math.max(34, root.implicitContentWidth + 8)
    implicitHeight: 28
    focusRingRadius: 6
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: root.viewModel.playbackSpeedLabel
    Accessible.description: root.viewModel.rateAccessibilityValue
    Basic.ToolTip.visible: root.hovered && !menu.visible
    Basic.ToolTip.text: root.viewModel.playbackSpeedLabel
    Basic.ToolTip.delay: 600
    contentItem: Text {
        text: root.viewModel.rateText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.family: "monospace"
        font.pixelSize: 11
        font.weight: Font.Medium
        color: root.colors.secondaryText
        Accessible.ignored: true
    }
    onClicked: menu.open()

    VideoPlayerMenu {
        id: menu
        // Above the button: the bar sits at the picture's bottom.
        x: 0
        y: -menu.height - 4
        objectName: "videoRateMenu"
        onTrackingBegan: root.viewModel.menuTrackingBegan()
        onTrackingEnded: root.viewModel.menuTrackingEnded()

        // One entry per rate, made once: the list never changes.
        Component.onCompleted: {
            for (let position = 0; position < root.viewModel.rateCount; ++position)
                menu.addItem(rateItem.createObject(menu.contentItem, {position: position}))
        }
        Component {
            id: rateItem
            VideoPlayerMenuItem {
                id: entry
                property int position: -1
                objectName: "videoRateMenu." + entry.position
                text: entry.position >= 0 ? root.viewModel.rateTexts[entry.position] : ""
                checked: root.viewModel.currentRateIndex === entry.position
                onTriggered: root.viewModel.chooseRate(entry.position)
            }
        }
    }
}
