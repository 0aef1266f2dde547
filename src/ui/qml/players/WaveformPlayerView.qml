pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.Ui

// The floating audio player of a note's page, as a stand-in without its
// waveform: back 5 s, play or pause, forward 15 s, the position, a seek bar,
// the length and the speed. It shows what it is given and reports each
// control through its signals; Tab reaches every control.
FocusScope {
    id: root
    property url audioURL
    property real duration: 0
    property bool isPlaying: false
    property bool isPaused: false
    property real currentTime: 0
    property string playbackSpeedLabel: ""
    // Without it the speed button does not show.
    property bool canCycleSpeed: true
    // Bars of the waveform that comes with the full player.
    property int waveformSampleCount: 120
    readonly property bool showsPause: root.isPlaying && !root.isPaused

    signal playPause()
    signal seek(real seconds)
    signal skipBackward()
    signal skipForward()
    signal cycleSpeed()

    // The keyboard's way in: the focus on the play button.
    function focusControls() {
        playPauseButton.forceActiveFocus(Qt.TabFocusReason)
    }

    objectName: "waveformPlayer"
    Accessible.name: WaveformPlayerTexts.playerLabel
    implicitWidth: 640
    implicitHeight: 52
    activeFocusOnTab: false

    FloatingShadow {
        shadowSource: surface
        sourceCornerRadius: surface.cornerRadius
    }
    FloatingSurface {
        id: surface
        anchors.fill: parent
        radius: 16
    }

    component TransportButton: PressButton {
        id: button
        property string symbol
        property string caption
        property string help
        property real symbolSize: 13
        implicitWidth: 34
        implicitHeight: 34
        pressedScale: 0.9
        focusRingRadius: 17
        Accessible.role: Accessible.Button
        Accessible.name: button.help
        ToolTip.visible: button.hovered && button.help.length > 0
        ToolTip.text: button.help
        ToolTip.delay: 500
        background: Rectangle {
            radius: width / 2
            color: button.hovered ? Design.colors.controlFill : "transparent"
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 1
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: button.symbol
                    size: button.symbolSize
                    color: Design.colors.primaryText
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.caption.length > 0
                    text: button.caption
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                    color: Design.colors.primaryText
                    Accessible.ignored: true
                }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 6

        TransportButton {
            objectName: "playerSkipBackward"
            symbol: "chevron.left"
            caption: "5"
            help: WaveformPlayerTexts.skipBackwardLabel
            onClicked: root.skipBackward()
        }
        TransportButton {
            id: playPauseButton
            objectName: "playerPlayPause"
            symbol: root.showsPause ? "pause.fill" : "play.fill"
            symbolSize: 16
            help: root.showsPause ? WaveformPlayerTexts.pauseLabel : WaveformPlayerTexts.playLabel
            onClicked: root.playPause()
        }
        TransportButton {
            objectName: "playerSkipForward"
            symbol: "chevron.right"
            caption: "15"
            help: WaveformPlayerTexts.skipForwardLabel
            onClicked: root.skipForward()
        }
        Text {
            objectName: "playerCurrentTime"
            text: WaveformPlayerTexts.timeLabel(root.currentTime)
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.ignored: true
        }
        VoiceOverScrubber {
            objectName: "playerSeekBar"
            Layout.fillWidth: true
            currentTime: root.currentTime
            duration: root.duration
            step: 15
            onSeek: seconds => root.seek(seconds)
        }
        Text {
            objectName: "playerDuration"
            text: WaveformPlayerTexts.timeLabel(root.duration)
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.ignored: true
        }
        TransportButton {
            id: speedButton
            objectName: "playerSpeed"
            visible: root.canCycleSpeed
            implicitWidth: Math.max(44, speedButton.implicitContentWidth + 16)
            focusRingRadius: 10
            help: WaveformPlayerTexts.speedLabel
            Accessible.description: root.playbackSpeedLabel
            background: Rectangle {
                radius: 10
                color: Design.colors.controlFill
            }
            contentItem: Text {
                text: root.playbackSpeedLabel
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
                Accessible.ignored: true
            }
            onClicked: root.cycleSpeed()
        }
    }
}
