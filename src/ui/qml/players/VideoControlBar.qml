pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The video player's controls over a gradient that darkens towards the
// bottom: the progress bar, then the time, back 5 s, play or pause, forward
// 15 s, the subtitle menu, the rate menu and the length (both left out when
// compact) and the full-screen toggle. Always in the dark look, whatever the
// window's. Tab reaches every control in that order.
Item {
    id: root
    required property VideoPlayerViewModel viewModel
    readonly property DesignPalette colors: Tokens.palette(true)

    objectName: "videoControlBar"
    implicitHeight: column.implicitHeight + root.viewModel.barTopPadding + root.viewModel.barBottomPadding

    // Hovering the bar holds it up; it takes no clicks of its own.
    HoverHandler {
        onHoveredChanged: root.viewModel.pointerOverControlsChanged(hovered)
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, root.viewModel.barGradientOpacity) }
        }
    }

    component ClockLabel: Text {
        Layout.preferredWidth: 56
        font.family: "monospace"
        font.pixelSize: 12
        font.weight: Font.Medium
        color: root.colors.secondaryText
        textFormat: Text.PlainText
        Accessible.ignored: true
    }

    // A symbol button of the bar, its tooltip its spoken name.
    component BarButton: PressButton {
        id: button
        property string symbol
        property string help
        property real symbolSize: 16
        property int symbolWeight: Font.Normal
        property color symbolColor: button.hovered ? root.colors.messageText : root.colors.secondaryText
        // The seconds a skip symbol carries inside its arrow.
        property string seconds
        implicitWidth: 28
        implicitHeight: 28
        focusRingRadius: 14
        Accessible.role: Accessible.Button
        Accessible.name: button.help
        Basic.ToolTip.visible: button.hovered && button.help.length > 0
        Basic.ToolTip.text: button.help
        Basic.ToolTip.delay: 600
        contentItem: Item {
            MurmurSymbol {
                anchors.centerIn: parent
                name: button.symbol
                size: button.symbolSize + (button.seconds.length > 0 ? 6 : 0)
                font.weight: button.symbolWeight
                color: button.symbolColor
            }
            Text {
                anchors.centerIn: parent
                anchors.verticalCenterOffset: 1
                visible: button.seconds.length > 0
                text: button.seconds
                font.pixelSize: 7
                font.weight: Font.Bold
                color: button.symbolColor
                Accessible.ignored: true
            }
        }
    }

    Column {
        id: column
        x: root.viewModel.barHorizontalPadding
        y: root.viewModel.barTopPadding
        width: root.width - 2 * root.viewModel.barHorizontalPadding
        spacing: root.viewModel.barStackSpacing

        VideoProgressBar {
            width: column.width
            height: 20
            viewModel: root.viewModel.progressBar
            colors: root.colors
        }
        RowLayout {
            objectName: "videoControlRow"
            width: column.width
            spacing: root.viewModel.buttonSpacing

            ClockLabel {
                objectName: "videoCurrentTime"
                text: root.viewModel.currentTimeText
                horizontalAlignment: Text.AlignLeft
            }
            Item {
                Layout.fillWidth: true
            }
            BarButton {
                objectName: "videoSkipBackward"
                symbol: "gobackward.5"
                seconds: "5"
                help: root.viewModel.skipBackwardLabel
                onClicked: root.viewModel.skipBackward()
            }
            PressButton {
                id: playPause
                objectName: "videoPlayPause"
                readonly property string help: root.viewModel.playPauseLabel
                implicitWidth: 44
                implicitHeight: 44
                focusRingRadius: 22
                pressedScale: 1
                scale: playPause.hovered ? 1.06 : 1
                Behavior on scale {
                    NumberAnimation {
                        duration: Tokens.hoverAnimation.duration
                        easing: Tokens.hoverAnimation.easing
                    }
                }
                Accessible.role: Accessible.Button
                Accessible.name: playPause.help
                Basic.ToolTip.visible: playPause.hovered
                Basic.ToolTip.text: playPause.help
                Basic.ToolTip.delay: 600
                background: Rectangle {
                    radius: width / 2
                    color: root.colors.primaryText
                }
                contentItem: Item {
                    MurmurSymbol {
                        anchors.centerIn: parent
                        // The play triangle's weight sits left of its box.
                        anchors.horizontalCenterOffset: root.viewModel.showsPause ? 0 : 1.5
                        name: root.viewModel.showsPause ? "pause.fill" : "play.fill"
                        size: 16
                        font.weight: Font.DemiBold
                        color: Qt.rgba(20 / 255, 20 / 255, 19 / 255, 1)
                    }
                }
                onClicked: root.viewModel.togglePlayPause()
            }
            BarButton {
                objectName: "videoSkipForward"
                symbol: "goforward.15"
                seconds: "15"
                help: root.viewModel.skipForwardLabel
                onClicked: root.viewModel.skipForward()
            }
            Item {
                Layout.fillWidth: true
            }
            VideoSubtitleMenuButton {
                viewModel: root.viewModel
                colors: root.colors
            }
            VideoRateMenuButton {
                visible: !root.viewModel.isCompact
                viewModel: root.viewModel
                colors: root.colors
            }
            ClockLabel {
                objectName: "videoDuration"
                visible: !root.viewModel.isCompact
                text: root.viewModel.durationText
                horizontalAlignment: Text.AlignRight
            }
            BarButton {
                objectName: "videoFullScreenToggle"
                symbol: root.viewModel.isFullScreen ? "arrow.down.right.and.arrow.up.left"
                                                    : "arrow.up.left.and.arrow.down.right"
                symbolSize: 14
                symbolWeight: Font.Medium
                symbolColor: root.colors.secondaryText
                help: root.viewModel.fullScreenLabel
                onClicked: root.viewModel.toggleFullScreen()
            }
        }
    }
}
