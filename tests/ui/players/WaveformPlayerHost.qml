pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The audio player strip on a page's background as the page places it,
// recording what it reports, and a plain progress bar of 200 points alone.
Rectangle {
    id: root
    required property WaveformPlayerViewModel viewModel
    property url audioURL
    property real duration: 0
    property real currentTime: 0
    property bool isPlaying: false
    property bool isPaused: false
    property bool canCycleSpeed: true
    property real barProgress: 0
    // What the strip and the lone bar reported, in order.
    property var seeks: []
    property var barSeeks: []
    property int playPauses: 0
    property int speedCycles: 0

    width: 700
    height: 170
    color: Design.colors.appBackground

    WaveformPlayerView {
        objectName: "strip"
        x: 30
        y: 24
        width: 640
        height: implicitHeight
        viewModel: root.viewModel
        audioURL: root.audioURL
        duration: root.duration
        currentTime: root.currentTime
        isPlaying: root.isPlaying
        isPaused: root.isPaused
        canCycleSpeed: root.canCycleSpeed
        playbackSpeedLabel: "1.25×"
        onSeek: seconds => root.seeks = root.seeks.concat([seconds])
        onPlayPause: root.playPauses += 1
        onCycleSpeed: root.speedCycles += 1
    }
    SimpleProgressBar {
        objectName: "standaloneProgressBar"
        x: 30
        y: 130
        width: 200
        viewModel: root.viewModel
        progress: root.barProgress
        onSeek: fraction => root.barSeeks = root.barSeeks.concat([fraction])
    }
}
