pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The content of a translated subtitle export's progress window: the
// heading, the bar, the count and Cancel (also on Escape), 320 wide on the
// application background.
Rectangle {
    id: root
    required property SubtitleTranslationProgressViewModel viewModel

    objectName: "subtitleTranslationProgressView"
    color: Design.colors.appBackground
    implicitWidth: 320
    implicitHeight: column.implicitHeight + 40

    // 0 to 1 while a third of the track sweeps across the indeterminate bar.
    property real sweepPosition
    NumberAnimation on sweepPosition {
        running: root.viewModel.isIndeterminate && root.visible && !Design.reduceMotion
        from: 0
        to: 1
        duration: 1200
        loops: Animation.Infinite
    }

    Shortcut {
        sequence: "Escape"
        onActivated: root.viewModel.cancel()
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Text {
            objectName: "subtitleTranslationHeading"
            Layout.alignment: Qt.AlignLeft
            text: root.viewModel.heading
            color: Design.colors.primaryText
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }

        ProgressBar {
            id: bar
            objectName: "subtitleTranslationProgressBar"
            Layout.fillWidth: true
            indeterminate: root.viewModel.isIndeterminate
            value: root.viewModel.fraction
            Accessible.name: root.viewModel.heading
            background: Rectangle {
                implicitHeight: 4
                radius: 2
                color: Qt.rgba(Design.colors.secondaryText.r, Design.colors.secondaryText.g,
                               Design.colors.secondaryText.b, 0.2)
            }
            contentItem: Item {
                implicitHeight: 4
                clip: true
                Rectangle {
                    visible: !bar.indeterminate
                    width: bar.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: Design.colors.primaryText
                }
                Rectangle {
                    visible: bar.indeterminate
                    width: bar.availableWidth / 3
                    height: parent.height
                    x: root.sweepPosition * (bar.availableWidth * 4 / 3) - bar.availableWidth / 3
                    radius: 2
                    color: Design.colors.primaryText
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                objectName: "subtitleTranslationProgressText"
                Layout.alignment: Qt.AlignVCenter
                text: root.viewModel.progressText
                color: Design.colors.secondaryText
                font.pixelSize: 12
                Accessible.ignored: root.viewModel.isIndeterminate
            }

            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 12
            }

            SecondaryButton {
                objectName: "subtitleTranslationCancelButton"
                Layout.alignment: Qt.AlignVCenter
                size: PrimaryButton.Compact
                surface: SecondaryButton.Ground
                text: root.viewModel.cancelText
                Accessible.name: root.viewModel.cancelText
                onClicked: root.viewModel.cancel()
            }
        }
    }
}
