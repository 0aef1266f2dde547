pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// In place of the note list until the active backend's model is loaded: a
// ring with the load's progress, the phase's status line and hint, a
// low-disk warning, and after a failure the error with Retry and, for a
// damaged Virevid model, Re-download or its progress.
Item {
    id: root
    required property ModelLoadingViewModel viewModel
    property color accentColor: Design.colors.primaryText
    readonly property bool isFailed: root.viewModel.isFailed
    // The ring's pulse and the icon's breathing run from the first showing
    // until an error arrives; a later retry does not restart them.
    property bool isAnimating: false
    property real pulseScale: 1.0
    // 0 to 1 as the icon breathes from 0.97 to 1.03.
    property real breath: 0
    // Where nobody can see them (the window minimised or hidden, or the view
    // under another page) the pulse and the breathing pause where they are:
    // under a software renderer each of their frames redraws the whole window.
    readonly property bool onScreen: root.visible && root.Window.visibility !== Window.Minimized
                                     && root.Window.visibility !== Window.Hidden
    // The arc follows the progress over 0.3 s.
    property real displayedProgress: root.viewModel.progress
    Behavior on displayedProgress {
        NumberAnimation {
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    objectName: "modelLoadingView"
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    function startAnimations() {
        root.isAnimating = true;
        pulse.start();
        breathing.start();
    }
    function stopAnimations() {
        pulse.stop();
        breathing.stop();
        root.isAnimating = false;
        root.pulseScale = 1.0;
        root.breath = 0;
    }
    Component.onCompleted: {
        if (!root.isFailed)
            root.startAnimations();
    }
    onIsFailedChanged: {
        if (root.isFailed)
            root.stopAnimations();
    }

    NumberAnimation {
        id: pulse
        objectName: "modelLoadingPulse"
        target: root
        property: "pulseScale"
        paused: pulse.running && !root.onScreen
        from: 1.0
        to: 1.25
        duration: 1800
        loops: Animation.Infinite
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
    }
    SequentialAnimation {
        id: breathing
        objectName: "modelLoadingBreathing"
        loops: Animation.Infinite
        paused: breathing.running && !root.onScreen
        NumberAnimation {
            target: root
            property: "breath"
            from: 0
            to: 1
            duration: 800
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: root
            property: "breath"
            from: 1
            to: 0
            duration: 800
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: Math.min(320, root.width)
        spacing: 28

        Item {
            id: icon
            objectName: "modelLoadingIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 88
            height: 88
            Accessible.ignored: true

            Rectangle {
                objectName: "modelLoadingPulseRing"
                anchors.centerIn: parent
                width: 88
                height: 88
                radius: 44
                color: "transparent"
                border.width: 1.5
                border.color: Design.colors.withOpacity(root.accentColor, 0.12)
                antialiasing: true
                scale: root.pulseScale
                opacity: 2 - root.pulseScale
                visible: !root.isFailed
            }
            Rectangle {
                objectName: "modelLoadingTrackRing"
                anchors.centerIn: parent
                width: 72
                height: 72
                radius: 36
                color: "transparent"
                border.width: 3
                border.color: root.isFailed ? Design.colors.withOpacity(Design.colors.errorRed, 0.3)
                                            : Design.colors.subtleBorder
                antialiasing: true
            }
            Canvas {
                id: arc
                objectName: "modelLoadingProgressArc"
                anchors.centerIn: parent
                width: 72
                height: 72
                // Nothing to draw before the load has progressed: hidden, the
                // canvas adds no texture (and no texture shader) to the
                // first frames of a start.
                visible: !root.isFailed && arc.progress > 0
                readonly property real progress: root.displayedProgress
                readonly property color strokeColor: root.accentColor
                onProgressChanged: arc.requestPaint()
                onStrokeColorChanged: arc.requestPaint()
                onVisibleChanged: {
                    if (arc.visible)
                        arc.requestPaint()
                }
                onPaint: {
                    const context = arc.getContext("2d");
                    context.reset();
                    if (arc.progress <= 0)
                        return;
                    // The stroke is centred on the ring's outline, as the track's is inside it.
                    const lineWidth = 3;
                    const radius = (arc.width - lineWidth) / 2;
                    const start = -Math.PI / 2;
                    context.lineWidth = lineWidth;
                    context.lineCap = "round";
                    context.strokeStyle = arc.strokeColor;
                    context.beginPath();
                    const end = start + 2 * Math.PI * Math.min(arc.progress, 1);
                    context.arc(arc.width / 2, arc.height / 2, radius, start, end);
                    context.stroke();
                }
            }
            MurmurSymbol {
                objectName: "modelLoadingSymbol"
                anchors.centerIn: parent
                name: root.isFailed ? "exclamationmark.triangle" : "murmurscribe.waveform"
                size: 24
                font.weight: Font.Normal
                color: root.isFailed ? Design.colors.errorRed : root.accentColor
                scale: root.isFailed ? 0.97 : 0.97 + 0.06 * root.breath
            }
        }

        Column {
            id: texts
            width: parent.width
            spacing: 12

            // Loading.
            Text {
                objectName: "modelLoadingStatus"
                width: parent.width
                visible: !root.isFailed
                text: root.viewModel.statusText
                font.pixelSize: 14
                color: Design.colors.secondaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: root.viewModel.statusText
                // Qt 6.4 has no accessible value of its own for a text.
                Accessible.description: root.viewModel.progressAccessibilityValue
            }
            Text {
                objectName: "modelLoadingHint"
                width: parent.width
                visible: !root.isFailed && root.viewModel.hasHint
                text: root.viewModel.hintText
                font.pixelSize: 12
                color: Design.colors.tertiaryText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            Item {
                objectName: "modelLoadingDiskWarning"
                width: parent.width
                height: warning.height + 4
                visible: !root.isFailed && root.viewModel.hasDiskSpaceWarning
                Row {
                    id: warning
                    y: 4
                    anchors.horizontalCenter: parent.horizontalCenter
                    spacing: 6
                    MurmurSymbol {
                        id: warningSymbol
                        // On the first line's baseline.
                        y: warningText.baselineOffset - warningSymbol.baselineOffset
                        name: "exclamationmark.triangle.fill"
                        size: 12
                        color: Design.colors.warningOrange
                    }
                    Text {
                        id: warningText
                        objectName: "modelLoadingDiskWarningText"
                        width: Math.min(implicitWidth, texts.width - warningSymbol.width - warning.spacing)
                        text: root.viewModel.diskSpaceWarning
                        font.pixelSize: 12
                        color: Design.colors.secondaryText
                        horizontalAlignment: Text.AlignLeft
                        wrapMode: Text.Wrap
                    }
                }
            }

            // Failed.
            Text {
                objectName: "modelLoadingError"
                width: parent.width
                visible: root.isFailed
                text: root.viewModel.errorText
                font.pixelSize: 14
                color: Design.colors.errorRed
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                leftPadding: 20
                rightPadding: 20
            }
            Row {
                objectName: "modelLoadingRedownloadProgress"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.isFailed && root.viewModel.actionArea === ModelLoadingViewModel.RedownloadProgress
                spacing: 6
                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 14
                    height: 14
                    padding: 0
                    running: parent.visible
                    Accessible.ignored: true
                }
                Text {
                    objectName: "modelLoadingRedownloadStatus"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.redownloadStatus
                    font.pixelSize: 12
                    color: Design.colors.secondaryText
                }
            }
            Row {
                objectName: "modelLoadingRetryAndRedownload"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.isFailed && root.viewModel.actionArea === ModelLoadingViewModel.RetryAndRedownload
                spacing: 8
                SecondaryButton {
                    objectName: "modelLoadingSecondaryRetryButton"
                    size: PrimaryButton.Regular
                    surface: SecondaryButton.Ground
                    text: root.viewModel.retryButtonTitle
                    enabled: !root.viewModel.isRetrying
                    Accessible.name: root.viewModel.retryButtonTitle
                    onClicked: root.viewModel.retry()
                }
                PrimaryButton {
                    objectName: "modelLoadingRedownloadButton"
                    size: PrimaryButton.Regular
                    text: root.viewModel.redownloadButtonTitle
                    enabled: !root.viewModel.isRetrying
                    Accessible.name: root.viewModel.redownloadButtonTitle
                    onClicked: root.viewModel.redownload()
                }
            }
            PrimaryButton {
                id: retryButton
                objectName: "modelLoadingRetryButton"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.isFailed && root.viewModel.actionArea === ModelLoadingViewModel.Retry
                size: PrimaryButton.Regular
                text: root.viewModel.retryButtonTitle
                isInProgress: root.viewModel.isRetrying
                enabled: !root.viewModel.isRetrying
                Accessible.name: root.viewModel.retryButtonTitle
                onClicked: root.viewModel.retry()
                contentItem: Row {
                    spacing: 6
                    BusyIndicator {
                        objectName: "modelLoadingRetrySpinner"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 14
                        height: 14
                        padding: 0
                        visible: root.viewModel.isRetrying
                        running: visible
                        Accessible.ignored: true
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: retryButton.text
                        font.pixelSize: retryButton.metrics.fontSize
                        font.weight: Font.DemiBold
                        color: Design.colors.primaryButtonLabel
                    }
                }
            }
        }
    }
}
