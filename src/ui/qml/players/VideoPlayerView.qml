pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A video player: the picture fitted into the space it is given, the
// subtitle over it, which the pointer drags up or down and a double click
// puts back, and the control bar that comes with the pointer and goes while
// the video plays. Inline the picture sits at the top centre in rounded
// corners with the kit's raised shadow and the bar inside it; in full screen
// it is centred on black and the bar spans the screen's bottom.
Item {
    id: root
    required property VideoPlayerViewModel viewModel
    readonly property bool fullScreen: root.viewModel.isFullScreen

    objectName: "videoPlayer"
    onWidthChanged: root.viewModel.setAvailableSize(root.width, root.height)
    onHeightChanged: root.viewModel.setAvailableSize(root.width, root.height)
    Component.onCompleted: {
        root.viewModel.setAvailableSize(root.width, root.height)
        root.viewModel.appeared()
    }
    Component.onDestruction: root.viewModel.disappeared()

    Rectangle {
        objectName: "videoPlayerBackdrop"
        anchors.fill: parent
        visible: root.fullScreen
        color: "black"
    }
    MurmurShadowRaised {
        objectName: "videoAreaShadow"
        shadowSource: area
        sourceCornerRadius: root.viewModel.areaCornerRadius
        visible: !root.fullScreen && area.width > 0
    }
    // The shape of the rounded picture; an item of the scene, so that the
    // mask can draw it, and hidden itself.
    Rectangle {
        id: areaMask
        width: area.width
        height: area.height
        radius: root.viewModel.areaCornerRadius
        visible: false
        layer.enabled: true
    }
    Item {
        id: area
        objectName: "videoArea"
        width: root.viewModel.videoWidth
        height: root.viewModel.videoHeight
        x: (root.width - area.width) / 2
        y: root.fullScreen ? (root.height - area.height) / 2 : 0
        // The rounded corners clip the picture, the subtitle and the bar.
        // The software renderer draws no shader effect, so there the corners
        // stay square rather than the whole picture vanishing.
        layer.enabled: !root.fullScreen && area.width > 0 && area.GraphicsInfo.api !== GraphicsInfo.Software
        clip: true
        layer.effect: OpacityMask {
            maskSource: areaMask
        }

        Rectangle {
            anchors.fill: parent
            radius: root.viewModel.areaCornerRadius
            color: Qt.rgba(0.055, 0.055, 0.05, 1)
        }
        VideoPlayerSurface {
            anchors.fill: parent
            viewModel: root.viewModel
        }
        Item {
            id: subtitleSlot
            objectName: "subtitleSlot"
            // Above the bar, whose hover handler would otherwise keep the
            // pointer from the subtitle's grip where the two meet.
            z: 2
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.leftMargin: root.viewModel.subtitleHorizontalPadding
            anchors.rightMargin: root.viewModel.subtitleHorizontalPadding
            anchors.bottomMargin: root.viewModel.subtitleBottomPadding
            height: overlay.height
            visible: root.viewModel.subtitleText.length > 0
            // The subtitle moves with the bar as it comes and goes.
            Behavior on anchors.bottomMargin {
                NumberAnimation {
                    duration: root.viewModel.areControlsVisible ? Tokens.hoverAnimation.duration
                                                                : Tokens.standardAnimation.duration
                    easing: root.viewModel.areControlsVisible ? Tokens.hoverAnimation.easing
                                                              : Tokens.standardAnimation.easing
                }
            }

            SubtitleOverlay {
                id: overlay
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                text: root.viewModel.subtitleText
                fontSize: root.viewModel.subtitleFontSize
                lineSpacing: root.viewModel.subtitleLineSpacing
                outlineXs: root.viewModel.subtitleOutlineXs
                outlineYs: root.viewModel.subtitleOutlineYs
                maximumWidth: root.viewModel.subtitleMaximumWidth
                minimumScaleFactor: root.viewModel.subtitleMinimumScaleFactor
                onHeightChanged: root.viewModel.setSubtitleHeight(overlay.height)
                transform: Translate {
                    y: root.viewModel.subtitleDisplayedOffset
                    // The drop settles with a spring; a drag follows the
                    // pointer as it is.
                    Behavior on y {
                        enabled: !root.viewModel.isDraggingSubtitle && !Design.reduceMotion
                        NumberAnimation {
                            duration: Tokens.dropSpringAnimation.duration
                            easing: Tokens.dropSpringAnimation.easing
                        }
                    }
                }

                // The grip: the subtitle grown by 6 points on every side.
                // Its moves are read in screen coordinates, as the subtitle
                // itself moves under the pointer.
                MouseArea {
                    id: grip
                    property point start
                    property bool started: false
                    property real translation: 0
                    objectName: "subtitleGrip"
                    anchors.fill: parent
                    anchors.margins: -6
                    preventStealing: true
                    onPressed: mouse => {
                        grip.start = grip.mapToGlobal(mouse.x, mouse.y)
                        grip.started = false
                    }
                    onPositionChanged: mouse => {
                        if (!grip.pressed)
                            return
                        const at = grip.mapToGlobal(mouse.x, mouse.y)
                        if (!grip.started && Math.hypot(at.x - grip.start.x, at.y - grip.start.y) < 2)
                            return
                        grip.started = true
                        grip.translation = at.y - grip.start.y
                        root.viewModel.subtitleDragChanged(grip.translation)
                    }
                    onReleased: mouse => {
                        if (!grip.started)
                            return
                        grip.started = false
                        const at = grip.mapToGlobal(mouse.x, mouse.y)
                        root.viewModel.subtitleDragEnded(at.y - grip.start.y)
                    }
                    onCanceled: {
                        if (!grip.started)
                            return
                        grip.started = false
                        root.viewModel.subtitleDragEnded(grip.translation)
                    }
                    onDoubleClicked: root.viewModel.resetSubtitlePosition()

                    // The pointer over the grip: a handler of its own, since
                    // a MouseArea stops telling its hover after a drag until
                    // the pointer leaves it (Qt 6.4).
                    HoverHandler {
                        onHoveredChanged: root.viewModel.subtitleHoverChanged(hovered)
                    }
                }
            }
        }
        Rectangle {
            objectName: "videoAreaBorder"
            anchors.fill: parent
            visible: !root.fullScreen
            radius: root.viewModel.areaCornerRadius
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, Design.dark ? 0.08 : 0.16)
        }
        HoverHandler {
            enabled: !root.fullScreen
            onPointChanged: {
                if (hovered)
                    root.viewModel.pointerMovedInside()
            }
            onHoveredChanged: {
                if (!hovered)
                    root.viewModel.pointerLeft()
            }
        }
    }
    HoverHandler {
        enabled: root.fullScreen
        onPointChanged: {
            if (hovered)
                root.viewModel.pointerMovedInside()
        }
        onHoveredChanged: {
            if (!hovered)
                root.viewModel.pointerLeft()
        }
    }
    // The bar, inside the picture inline and across the screen's bottom in
    // full screen. It comes in with the quick ease-out and goes with the
    // 0.2-s ease-in-out.
    VideoControlBar {
        id: bar
        parent: root.fullScreen ? root : area
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        z: 1
        viewModel: root.viewModel
        opacity: root.viewModel.areControlsVisible ? 1 : 0
        visible: bar.opacity > 0
        Behavior on opacity {
            NumberAnimation {
                duration: root.viewModel.areControlsVisible ? Tokens.hoverAnimation.duration
                                                            : Tokens.standardAnimation.duration
                easing: root.viewModel.areControlsVisible ? Tokens.hoverAnimation.easing
                                                          : Tokens.standardAnimation.easing
            }
        }
    }
}
