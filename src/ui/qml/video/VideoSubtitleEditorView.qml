pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The page of a video note: the video beside (or above) its cues with the
// divider between them. The page takes the keyboard for Space and the
// arrows, which play and skip, and Ctrl+F, which opens the search; keys it
// does not take pass on. The host puts its speaker pane in the cues' place
// while its speaker view is on.
FocusScope {
    id: root
    required property VideoSubtitleEditorViewModel viewModel
    property bool showsSpeakerTranscript: false
    readonly property VideoPlayerController player: root.viewModel.player
    readonly property VideoPageDividerModel divider: root.viewModel.divider

    objectName: "videoSubtitleEditor"
    focus: true
    activeFocusOnTab: false
    Accessible.role: Accessible.Pane
    // Keys that the page's rows, fields and buttons leave come here.
    Keys.onPressed: event => {
        event.accepted = root.viewModel.handleKey(event.key, event.modifiers, event.isAutoRepeat)
    }
    Component.onCompleted: root.viewModel.handleAppear()
    Component.onDestruction: root.viewModel.handleDisappear()

    // The page itself as a keyboard target: it holds the keyboard when no
    // row, field or button of the page does.
    Item {
        id: keyTarget
        objectName: "videoPageKeyTarget"
        focus: true
        onActiveFocusChanged: root.viewModel.isVideoViewFocused = keyTarget.activeFocus
    }
    Connections {
        target: root.viewModel
        function onVideoFocusRequested() {
            keyTarget.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
        // A click on the page's empty space gives it the keyboard back; the
        // cue list keeps its own clicks (an open editor keeps the keyboard).
        TapHandler {
            onTapped: eventPoint => {
                const inList = listPane.mapFromItem(root, eventPoint.position)
                if (!listPane.contains(inList))
                    root.viewModel.focusVideoView()
            }
        }
    }

    Item {
        id: split
        objectName: "videoPageSplit"
        x: 16
        y: 6
        width: Math.max(0, root.width - 32)
        height: Math.max(0, root.height - 22)
        onWidthChanged: root.divider.setPageSize(split.width, split.height)
        onHeightChanged: root.divider.setPageSize(split.width, split.height)
        Component.onCompleted: root.divider.setPageSize(split.width, split.height)

        // The video pane: the player, its placeholder while the video plays
        // full screen, or the missing video with its relink.
        Item {
            id: videoPane
            objectName: "videoPane"
            x: root.divider.videoX
            y: root.divider.videoY
            width: root.divider.videoWidth
            height: root.divider.videoHeight
            Behavior on x { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }
            Behavior on width { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }
            Behavior on height { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }

            Repeater {
                model: root.viewModel.inlinePlayer !== null && !root.viewModel.isPresentedFullScreen
                       ? [root.viewModel.inlinePlayer] : []
                delegate: VideoPlayerView {
                    required property VideoPlayerViewModel modelData
                    anchors.fill: videoPane
                    viewModel: modelData
                }
            }
            Rectangle {
                objectName: "videoFullScreenPlaceholder"
                anchors.fill: parent
                visible: root.viewModel.hasVideo && root.viewModel.isPresentedFullScreen
                color: "black"
                radius: 10
                MurmurSymbol {
                    anchors.centerIn: parent
                    name: "film"
                    size: 28
                    font.weight: Font.Light
                    color: Qt.rgba(1, 1, 1, 0.28)
                }
            }
            Rectangle {
                objectName: "videoMissingState"
                anchors.fill: parent
                visible: !root.viewModel.hasVideo
                radius: 12
                color: Design.colors.cardBackground

                Column {
                    anchors.centerIn: parent
                    width: parent.width - 32
                    spacing: 16
                    MurmurSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "film"
                        size: 48
                        color: Design.colors.secondaryText
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.missingVideoTitle
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Design.colors.messageText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.missingVideoMessage
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                        wrapMode: Text.Wrap
                    }
                    PrimaryButton {
                        id: locate
                        objectName: "videoLocateButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: root.viewModel.locateVideoLabel
                        enabled: !root.viewModel.isRelinkingVideo
                        isInProgress: root.viewModel.isRelinkingVideo
                        horizontalPadding: 14
                        Accessible.name: root.viewModel.locateVideoLabel
                        contentItem: Row {
                            spacing: 8
                            BusyIndicator {
                                visible: root.viewModel.isRelinkingVideo
                                running: visible
                                width: 14
                                height: 14
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            MurmurSymbol {
                                visible: !root.viewModel.isRelinkingVideo
                                name: "folder"
                                color: "white"
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                text: locate.text
                                color: "white"
                                font.pixelSize: 13
                                font.weight: Font.Medium
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        onClicked: root.viewModel.locateVideo()
                    }
                }
            }
        }

        // The right-hand pane: the cues, or the speaker pane.
        Rectangle {
            id: listPane
            objectName: "videoListPane"
            x: root.divider.listX
            y: root.divider.listY
            width: root.divider.listWidth
            height: root.divider.listHeight
            radius: 12
            color: Design.colors.cardBackground
            Behavior on x { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }
            Behavior on y { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }
            Behavior on width { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }
            Behavior on height { enabled: root.divider.animatesLayout; SpringAnimation { spring: 4; damping: 0.5 } }

            // Made anew each time it shows, so its undo starts empty.
            Repeater {
                model: root.showsSpeakerTranscript && root.viewModel.speakerPane !== null
                       ? [root.viewModel.speakerPane] : []
                delegate: VideoSpeakerTranscriptPane {
                    required property var modelData
                    anchors.fill: listPane
                    viewModel: modelData
                }
            }

            VideoCueColumn {
                id: cueColumn
                anchors.fill: parent
                visible: !root.showsSpeakerTranscript
                page: root.viewModel
            }
        }

        VideoPageDivider {
            model: root.divider
        }
    }

    // Only this page's window: a wheel turn in the full-screen window or
    // any other leaves following alone.
    WindowWheelMonitor {
        window: root.Window.window
        onWheelMoved: (deltaY, position) => root.viewModel.follow.scrollWheelMoved(
                          deltaY, position, root.player.isPlaying, root.player.isPaused)
    }
}
