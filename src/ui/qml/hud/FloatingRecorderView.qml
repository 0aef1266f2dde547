pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The floating recorder's content: an optional toast above the capsule of
// the state shown. It sits in the middle of the size it is given, or on its
// bottom while the live-text panel grows above the recording row (the window
// controller keeps the 12 px below it). Nothing
// here takes focus or the pointer's clicks: the window stays out of the
// typing.
Item {
    id: root
    required property FloatingRecorderViewModel viewModel
    readonly property FloatingAudioLevelState level: root.viewModel.levelState
    readonly property bool hasDetail: root.level.appleSpeechVolatilePreview.length > 0
    readonly property int kind: root.viewModel.stateKind
    readonly property bool showsStatusRow: root.kind !== FloatingRecorderViewModel.RECORDING
                                           && root.kind !== FloatingRecorderViewModel.TRANSCRIBING
                                           && root.kind !== FloatingRecorderViewModel.DONE

    objectName: "floatingRecorderView"
    implicitWidth: stack.implicitWidth
    implicitHeight: stack.implicitHeight

    Column {
        id: stack
        objectName: "floatingRecorderStack"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.viewModel.showsLiveText ? root.height - stack.height : (root.height - stack.height) / 2
        spacing: 6

        MurmurCappedWidth {
            id: toast
            objectName: "floatingRecorderToast"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.viewModel.toastKind !== FloatingRecorderViewModel.NO_TOAST
            maxWidth: 460

            Item {
                implicitWidth: 12 + 12 + 6 + toastText.implicitWidth + 12
                implicitHeight: Math.max(toastText.implicitHeight, 12) + 10

                InkSurface {
                    objectName: "toastSurface"
                    anchors.fill: parent
                }
                MurmurSymbol {
                    objectName: "toastSymbol"
                    x: 12
                    width: 12
                    anchors.verticalCenter: parent.verticalCenter
                    size: 10
                    name: root.viewModel.toastKind === FloatingRecorderViewModel.NOTICE
                          ? "exclamationmark.triangle.fill" : "mic.fill"
                    color: root.viewModel.toastKind === FloatingRecorderViewModel.NOTICE
                           ? Design.colors.warningOrange
                           : root.viewModel.toastKind === FloatingRecorderViewModel.PROMINENT_DEVICE
                             ? Design.colors.accent : Design.colors.hudSecondaryText
                }
                Text {
                    id: toastText
                    objectName: "toastText"
                    x: 30
                    width: parent.width - 42
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.toastText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: root.viewModel.toastKind === FloatingRecorderViewModel.DEVICE
                           ? Design.colors.hudSecondaryText : Design.colors.hudText
                }
            }
        }

        Item {
            visible: root.viewModel.stateKind === FloatingRecorderViewModel.RECORDING && !root.viewModel.showsLiveText
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "recordingCapsule"
            implicitWidth: 112
            implicitHeight: 36
            InkSurface {
                anchors.fill: parent
            }
            HudRecordingRow {
                anchors.fill: parent
                viewModel: root.viewModel
            }
        }

        LiveTextRecordingPanel {
            visible: root.viewModel.stateKind === FloatingRecorderViewModel.RECORDING && root.viewModel.showsLiveText
            anchors.horizontalCenter: parent.horizontalCenter
            viewModel: root.viewModel
            HudRecordingRow {
                anchors.fill: parent
                viewModel: root.viewModel
            }
        }

        Item {
            visible: root.viewModel.stateKind === FloatingRecorderViewModel.TRANSCRIBING
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "transcribingCapsule"
            implicitWidth: root.hasDetail ? 360 : 112
            implicitHeight: 36
            InkSurface {
                anchors.fill: parent
            }
            EstimatedProgressFill {
                anchors.fill: parent
                viewModel: root.viewModel
                estimatedDuration: root.level.transcriptionEstimatedDuration
            }
            Text {
                objectName: "transcribingDetail"
                visible: root.hasDetail
                anchors.fill: parent
                leftPadding: 14
                rightPadding: 14
                verticalAlignment: Text.AlignVCenter
                text: root.level.appleSpeechVolatilePreview
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideLeft
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.hudText
            }
            HudRecordingRow {
                anchors.fill: parent
                visible: !root.hasDetail
                viewModel: root.viewModel
                processing: true
            }
        }

        Item {
            visible: root.viewModel.stateKind === FloatingRecorderViewModel.DONE
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "doneCapsule"
            implicitWidth: 112
            implicitHeight: 36
            InkSurface {
                anchors.fill: parent
            }
            AnimatedCheckmark {
                anchors.centerIn: parent
                size: 22
            }
        }

        MurmurCappedWidth {
            visible: root.showsStatusRow
            anchors.horizontalCenter: parent.horizontalCenter
            objectName: "statusRow"
            maxWidth: 420

            Item {
                implicitWidth: 10 + 24 + 10 + statusText.implicitWidth + 10
                implicitHeight: Math.max(24, statusText.implicitHeight) + 12

                InkSurface {
                    anchors.fill: parent
                }
                Item {
                    objectName: "statusIcon"
                    x: 10
                    width: 24
                    height: 24
                    anchors.verticalCenter: parent.verticalCenter
                    Basic.BusyIndicator {
                        objectName: "statusSpinner"
                        visible: root.viewModel.showsSpinner
                        running: visible
                        // Scaled to 0.6 it fills the icon frame.
                        width: 40
                        height: 40
                        anchors.centerIn: parent
                        scale: 0.6
                        palette.dark: Design.colors.accent
                        Accessible.ignored: true
                    }
                    MurmurSymbol {
                        objectName: "statusSymbol"
                        anchors.fill: parent
                        visible: !root.viewModel.showsSpinner && root.viewModel.symbolName.length > 0
                        name: root.viewModel.symbolName
                        size: 14
                        font.weight: Font.Medium
                        color: {
                            switch (root.viewModel.symbolColor) {
                            case FloatingRecorderViewModel.WARNING: return Design.colors.warningOrange;
                            case FloatingRecorderViewModel.ERROR: return Design.colors.errorRed;
                            default: return Design.colors.hudSecondaryText;
                            }
                        }
                    }
                }
                Text {
                    id: statusText
                    objectName: "statusText"
                    x: 44
                    width: parent.width - 54
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.viewModel.statusText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: root.viewModel.statusTextMuted ? Design.colors.hudSecondaryText : Design.colors.hudText
                }
            }
        }
    }
}
