pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The audio player strip of a note's page: back 5 s, play or pause, forward
// 15 s, the position, the waveform (a placeholder while it loads, a plain
// progress bar for audio without one), the length and the speed. It shows
// what it is given and reports each control through its signals; Tab
// reaches every control, and the waveform takes the arrow keys as the
// screen reader's scrubber.
FocusScope {
    id: root
    required property WaveformPlayerViewModel viewModel
    property url audioURL
    property real duration: 0
    property bool isPlaying: false
    property bool isPaused: false
    property real currentTime: 0
    property string playbackSpeedLabel: ""
    // Without it the speed button does not show.
    property bool canCycleSpeed: true
    property int waveformSampleCount: 120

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
    implicitHeight: 62
    activeFocusOnTab: false

    Binding {
        target: root.viewModel
        property: "audioURL"
        value: root.audioURL
    }
    Binding {
        target: root.viewModel
        property: "duration"
        value: root.duration
    }
    Binding {
        target: root.viewModel
        property: "isPlaying"
        value: root.isPlaying
    }
    Binding {
        target: root.viewModel
        property: "isPaused"
        value: root.isPaused
    }
    Binding {
        target: root.viewModel
        property: "currentTime"
        value: root.currentTime
    }
    Binding {
        target: root.viewModel
        property: "playbackSpeedLabel"
        value: root.playbackSpeedLabel
    }
    Binding {
        target: root.viewModel
        property: "waveformSampleCount"
        value: root.waveformSampleCount
    }

    WaveformPlayerSurface {
        anchors.fill: parent
    }

    component SkipButton: PressButton {
        id: button
        property int seconds
        property bool forward: false
        property string help
        implicitWidth: 26
        implicitHeight: 26
        pressedScale: 0.9
        focusRingRadius: button.width / 2
        Accessible.role: Accessible.Button
        Accessible.name: button.help
        ToolTip.visible: button.hovered
        ToolTip.text: button.help
        ToolTip.delay: 500
        contentItem: Item {
            SkipSymbol {
                anchors.centerIn: parent
                seconds: button.seconds
                forward: button.forward
                opacity: 0.8
            }
        }
    }

    // A symbol whose replacement grows into place, a little quicker than a
    // plain fade; at once with reduced motion.
    component ReplacingSymbol: MurmurSymbol {
        id: symbol
        readonly property bool isReplacing: replace.running
        // The first symbol the strip is given only appears.
        property string shownName
        onNameChanged: {
            if (symbol.shownName.length > 0 && !Design.reduceMotion)
                replace.restart()
            symbol.shownName = symbol.name
        }
        transform: Scale {
            id: growth
            origin.x: symbol.width / 2
            origin.y: symbol.height / 2
        }
        NumberAnimation {
            id: replace
            target: growth
            properties: "xScale,yScale"
            from: 0.6
            to: 1
            duration: 170
            easing.type: Easing.OutBack
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 12

        Row {
            spacing: 8
            Layout.alignment: Qt.AlignVCenter

            SkipButton {
                objectName: "playerSkipBackward"
                anchors.verticalCenter: parent.verticalCenter
                seconds: 5
                help: root.viewModel.skipBackwardLabel
                onClicked: root.skipBackward()
            }
            PressButton {
                id: playPauseButton
                objectName: "playerPlayPause"
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 38
                implicitHeight: 38
                pressedScale: 0.9
                focusRingRadius: 19
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.playPauseLabel
                ToolTip.visible: playPauseButton.hovered
                ToolTip.text: root.viewModel.playPauseLabel
                ToolTip.delay: 500
                onClicked: root.playPause()
                contentItem: Item {
                    ReplacingSymbol {
                        objectName: "playerPlayPauseSymbol"
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: root.viewModel.playPauseSymbolOffset
                        name: root.viewModel.playPauseSymbol
                        // The icon font draws its glyphs well inside the
                        // em: at this size they stand as tall as the
                        // platform's 23-point play and pause.
                        size: 32
                        color: Design.colors.primaryText
                        // The hover fade runs whatever the motion setting.
                        opacity: playPauseButton.hovered ? 0.86 : 1
                        Behavior on opacity {
                            NumberAnimation {
                                duration: Tokens.hoverAnimation.duration
                                easing: Tokens.hoverAnimation.easing
                            }
                        }
                    }
                }
            }
            SkipButton {
                objectName: "playerSkipForward"
                anchors.verticalCenter: parent.verticalCenter
                seconds: 15
                forward: true
                help: root.viewModel.skipForwardLabel
                onClicked: root.skipForward()
            }
        }
        Text {
            id: elapsed
            objectName: "playerCurrentTime"
            readonly property int key: root.viewModel.elapsedSeconds
            // The key as the count shows it: it catches up with each new
            // second over the count's animation, and the digits stand as
            // far below their place as it is behind, 5 points at most.
            // A behaviour rather than a handler that restarts an animation:
            // the handler made a call context and a method object on the
            // QML heap at every second of playback.
            property real shownKey: elapsed.key
            readonly property bool isCounting: countUp.running
            font.family: "monospace"
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.ignored: true
            // The new second rises into place, as a counter's digits roll.
            transform: Translate {
                y: Math.min(5, 5 * Math.abs(elapsed.key - elapsed.shownKey))
            }
            // The text changes every second of playback: fed in C++, not
            // read by a binding as a new string each time.
            StringFeed {
                source: root.viewModel
                sourceProperty: "elapsedText"
                target: elapsed
                targetProperty: "text"
            }
            Behavior on shownKey {
                enabled: !Design.reduceMotion
                NumberAnimation {
                    id: countUp
                    duration: Tokens.numericTextAnimation.duration
                    easing: Tokens.numericTextAnimation.easing
                }
            }
        }
        // The waveform area: exactly one of the placeholder, the bars and
        // the progress bar, clipped to the area. The screen reader and the
        // keyboard meet it as the scrubber below them, which the pointer
        // never reaches; its focus ring, outside the area, is not clipped.
        Item {
            id: waveformArea
            objectName: "playerWaveformArea"
            Layout.fillWidth: true
            Layout.preferredHeight: 38

            Binding {
                target: root.viewModel
                property: "waveformWidth"
                value: waveformArea.width
            }
            VoiceOverScrubber {
                objectName: "playerSeekBar"
                anchors.fill: parent
                currentTime: root.viewModel.currentTime
                duration: root.viewModel.duration
                step: 15
                background: Item {}
                handle: Item {}
                onSeek: seconds => root.seek(seconds)
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }
            Item {
                objectName: "playerWaveformViews"
                anchors.fill: parent
                clip: true

                // One of three repeaters of zero or one, so that each view
                // is made afresh when it comes: a new placeholder starts its
                // pulse again. (Qt 6.4's Loader cannot make a bound
                // component.)
                Repeater {
                    model: root.viewModel.waveformArea === WaveformPlayerViewModel.Loading ? 1 : 0
                    Item {
                        width: waveformArea.width
                        height: waveformArea.height
                        WaveformLoadingPlaceholder {
                            anchors.centerIn: parent
                            viewModel: root.viewModel
                        }
                    }
                }
                Repeater {
                    model: root.viewModel.waveformArea === WaveformPlayerViewModel.Waveform ? 1 : 0
                    AudioWaveformView {
                        width: waveformArea.width
                        height: waveformArea.height
                        viewModel: root.viewModel
                        onSeek: fraction => root.seek(root.viewModel.secondsForFraction(fraction))
                    }
                }
                Repeater {
                    model: root.viewModel.waveformArea === WaveformPlayerViewModel.ProgressBar ? 1 : 0
                    SimpleProgressBar {
                        y: (waveformArea.height - height) / 2
                        width: waveformArea.width
                        viewModel: root.viewModel
                        progress: root.viewModel.progress
                        onSeek: fraction => root.seek(root.viewModel.secondsForFraction(fraction))
                    }
                }
            }
        }
        Text {
            objectName: "playerDuration"
            text: root.viewModel.durationText
            font.family: "monospace"
            font.pixelSize: 12
            color: Design.colors.secondaryText
            Accessible.ignored: true
        }
        PressButton {
            id: speedButton
            objectName: "playerSpeed"
            visible: root.canCycleSpeed
            implicitHeight: 28
            leftPadding: 12
            rightPadding: 12
            pressedScale: 0.94
            focusRingRadius: 14
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.playbackSpeedHelp
            Accessible.description: root.viewModel.speedAccessibilityValue
            ToolTip.visible: speedButton.hovered
            ToolTip.text: root.viewModel.playbackSpeedHelp
            ToolTip.delay: 500
            background: Rectangle {
                radius: height / 2
                color: Design.colors.withOpacity(Design.colors.secondaryText, 0.12)
            }
            contentItem: Text {
                text: root.playbackSpeedLabel
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.withOpacity(Design.colors.primaryText, 0.8)
                Accessible.ignored: true
            }
            onClicked: root.cycleSpeed()
        }
    }
}
