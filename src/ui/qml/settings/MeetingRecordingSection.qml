pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The Meeting Recording section: the detection switch and the permission
// always; how a meeting starts, its windows and its applications only while
// detection is on, coming and going with the kit's spring.
SettingsSection {
    id: root
    required property MeetingRecordingSettingsViewModel viewModel
    objectName: "meetingRecordingSection"
    title: root.viewModel.title

    Component.onCompleted: root.viewModel.appeared()

    SettingsToggleRow {
        objectName: "meetingDetectionRow"
        Layout.fillWidth: true
        title: root.viewModel.enableTitle
        description: root.viewModel.enableDescription
        isOn: root.viewModel.isEnabled
        onToggled: (isOn) => root.viewModel.setIsEnabled(isOn)
    }
    SettingsDivider {
        Layout.fillWidth: true
    }
    MeetingRecordingPermissionRow {
        Layout.fillWidth: true
        title: root.viewModel.permissionTitle
        statusText: root.viewModel.permissionStatusText
        instruction: root.viewModel.permissionInstruction
        isGranted: root.viewModel.permissionGranted
        needsRestart: root.viewModel.permissionNeedsRestart
        isChecking: root.viewModel.isCheckingGrant
        grantLabel: root.viewModel.grantLabel
        restartLabel: root.viewModel.restartLabel
        onGrant: root.viewModel.requestGrant()
        onRestart: root.viewModel.restart()
    }

    // Clipped to a share of its rows' height that springs between none and
    // all; gone, and out of the Tab chain, once closed.
    Item {
        id: detectionRows
        property real openness: root.viewModel.isEnabled ? 1 : 0
        objectName: "meetingDetectionRows"
        Layout.fillWidth: true
        implicitHeight: Math.max(0, detectionColumn.implicitHeight * detectionRows.openness)
        visible: detectionRows.openness > 0
        clip: true

        Behavior on openness {
            enabled: !Design.reduceMotion
            NumberAnimation {
                duration: Tokens.springAnimation.duration
                easing: Tokens.springAnimation.easing
            }
        }

        ColumnLayout {
            id: detectionColumn
            width: parent.width
            spacing: 0

            SettingsDivider {
                Layout.fillWidth: true
            }
            SettingsToggleRow {
                objectName: "meetingAutoRecordRow"
                Layout.fillWidth: true
                title: root.viewModel.autoRecordTitle
                description: root.viewModel.autoRecordDescription
                isOn: root.viewModel.autoRecordEnabled
                onToggled: (isOn) => root.viewModel.setAutoRecordEnabled(isOn)
            }
            SettingsDivider {
                Layout.fillWidth: true
            }
            SettingsToggleRow {
                objectName: "meetingLivePanelRow"
                Layout.fillWidth: true
                title: root.viewModel.showLiveTranscriptPanelTitle
                description: root.viewModel.showLiveTranscriptPanelDescription
                isOn: root.viewModel.showLiveTranscriptPanel
                onToggled: (isOn) => root.viewModel.setShowLiveTranscriptPanel(isOn)
            }
            SettingsDivider {
                Layout.fillWidth: true
            }
            SettingsToggleRow {
                objectName: "meetingHideIndicatorRow"
                Layout.fillWidth: true
                title: root.viewModel.hideRecordingIndicatorTitle
                description: root.viewModel.hideRecordingIndicatorDescription
                isOn: root.viewModel.hideRecordingIndicator
                onToggled: (isOn) => root.viewModel.setHideRecordingIndicator(isOn)
            }
            SettingsDivider {
                Layout.fillWidth: true
            }
            MeetingRecordingAppBlock {
                Layout.fillWidth: true
                viewModel: root.viewModel
            }
        }
    }
}
