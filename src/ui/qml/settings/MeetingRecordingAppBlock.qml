pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The applications and kinds of microphone use that count as a meeting,
// under their caption; the Google Meet row carries its note while it is on.
ColumnLayout {
    id: root
    required property MeetingRecordingSettingsViewModel viewModel

    // The desktop frameworks' system colours the rows' symbols are drawn in.
    readonly property color systemBlue: Design.colors.dark ? "#0a84ff" : "#007aff"
    readonly property color systemPurple: Design.colors.dark ? "#bf5af2" : "#af52de"
    readonly property color systemGreen: Design.colors.dark ? "#30d158" : "#34c759"
    readonly property color systemOrange: Design.colors.dark ? "#ff9f0a" : "#ff9500"
    readonly property color systemRed: Design.colors.dark ? "#ff453a" : "#ff3b30"

    objectName: "meetingRecordingAppBlock"
    spacing: 12

    Text {
        objectName: "meetingRecordingDetectAppsCaption"
        Layout.fillWidth: true
        Layout.topMargin: 12
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: root.viewModel.detectAppsCaption
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: Design.colors.secondaryText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        spacing: 0

        // The products' own names, not translated.
        MeetingRecordingAppRow {
            objectName: "detectZoomRow"
            Layout.fillWidth: true
            symbol: "video.fill"
            iconColor: root.systemBlue
            title: "Zoom"
            isOn: root.viewModel.detectZoom
            onToggled: (isOn) => root.viewModel.setDetectZoom(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        MeetingRecordingAppRow {
            objectName: "detectTeamsRow"
            Layout.fillWidth: true
            symbol: "person.3.fill"
            iconColor: root.systemPurple
            title: "Microsoft Teams"
            isOn: root.viewModel.detectTeams
            onToggled: (isOn) => root.viewModel.setDetectTeams(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        MeetingRecordingAppRow {
            objectName: "detectGoogleMeetRow"
            Layout.fillWidth: true
            symbol: "globe"
            iconColor: root.systemGreen
            title: "Google Meet"
            isOn: root.viewModel.detectGoogleMeet
            onToggled: (isOn) => root.viewModel.setDetectGoogleMeet(isOn)
        }
        Text {
            objectName: "meetingRecordingBrowserNote"
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.bottomMargin: 8
            visible: root.viewModel.detectGoogleMeet
            text: root.viewModel.browserManualStopNote
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 10
            color: Design.colors.secondaryText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        MeetingRecordingAppRow {
            objectName: "detectOtherMeetingAppsRow"
            Layout.fillWidth: true
            symbol: "video.fill"
            iconColor: root.systemOrange
            title: root.viewModel.otherMeetingAppsTitle
            subtitle: root.viewModel.otherMeetingAppsSubtitle
            isOn: root.viewModel.detectGenericMicUsage
            onToggled: (isOn) => root.viewModel.setDetectGenericMicUsage(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        MeetingRecordingAppRow {
            objectName: "detectAnyMicUsageRow"
            Layout.fillWidth: true
            symbol: "mic"
            iconColor: root.systemPurple
            title: root.viewModel.anyMicUsageTitle
            subtitle: root.viewModel.anyMicUsageSubtitle
            isOn: root.viewModel.detectAnyMicUsage
            onToggled: (isOn) => root.viewModel.setDetectAnyMicUsage(isOn)
        }
        SettingsDivider {
            Layout.fillWidth: true
        }
        MeetingRecordingAppRow {
            objectName: "detectVideoSitesRow"
            Layout.fillWidth: true
            symbol: "play.rectangle.fill"
            iconColor: root.systemRed
            title: root.viewModel.videoSitesTitle
            subtitle: root.viewModel.videoSitesSubtitle
            isOn: root.viewModel.detectVideoSites
            onToggled: (isOn) => root.viewModel.setDetectVideoSites(isOn)
        }
    }
}
