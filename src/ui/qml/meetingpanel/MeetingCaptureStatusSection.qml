pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.Ui

// The live panel's capture status, under its header: a level row for the
// microphone and one for system audio, then the phase's status line once
// the meeting no longer records, or at most one health notice while it
// does. Everything shown comes from the inputs and the capture's published
// state; the section keeps nothing of its own. Its height follows its
// content, its width is the parent's.
Item {
    id: root
    // The meeting's MeetingCaptureManager.
    property QtObject captureManager: null
    property bool isSilent: false
    property real transcriptLag: 0
    // A LivePanelPhase: 0 recording, 1 finishing, 2 stopped.
    property int phase: 0
    // Why the meeting's files cannot be written; empty while they can.
    property string storageProblem: ""
    // The settings object that asks for the Screen Recording grant; the
    // "Open Settings" link starts its request.
    property QtObject grantRequester: null

    readonly property real contentWidth: Math.max(0, root.width - 2 * 14)

    objectName: "meetingCaptureStatusSection"
    implicitWidth: 2 * 14 + microphoneRow.minimumWidth + 18 + systemAudioRow.minimumWidth
    implicitHeight: 6 + content.implicitHeight + 10

    MeetingCaptureStatusViewModel {
        id: status
        captureManager: root.captureManager
        isSilent: root.isSilent
        transcriptLag: root.transcriptLag
        phase: root.phase
        storageProblem: root.storageProblem
        grantRequester: root.grantRequester
    }

    Column {
        id: content
        x: 14
        y: 6
        width: root.contentWidth
        spacing: 8

        // The two rows share the width, each keeping room for its name.
        Item {
            id: rows
            objectName: "meetingSourceLevelRows"
            width: content.width
            height: Math.max(microphoneRow.implicitHeight, systemAudioRow.implicitHeight)
            readonly property real shared: Math.max(0, rows.width - 18)

            MeetingSourceLevelRow {
                id: microphoneRow
                objectName: "microphoneLevelRow"
                width: Math.max(microphoneRow.minimumWidth,
                                Math.min(rows.shared / 2, rows.shared - systemAudioRow.minimumWidth))
                anchors.verticalCenter: parent.verticalCenter
                icon: status.microphoneIcon
                title: status.microphoneTitle
                level: status.microphoneLevel
                unavailable: status.microphoneUnavailable
                unavailableDescription: status.microphoneUnavailableDescription
            }
            MeetingSourceLevelRow {
                id: systemAudioRow
                objectName: "systemAudioLevelRow"
                x: microphoneRow.width + 18
                width: Math.max(systemAudioRow.minimumWidth, rows.width - systemAudioRow.x)
                anchors.verticalCenter: parent.verticalCenter
                icon: status.systemAudioIcon
                title: status.systemAudioTitle
                level: status.systemAudioLevel
                unavailable: status.systemAudioUnavailable
                unavailableDescription: status.systemAudioUnavailableDescription
            }
        }

        // The phase's line: "Processing audio..." or the stopped text.
        Rectangle {
            id: statusLine
            objectName: "meetingCaptureStatusLine"
            visible: status.hasStatusLine
            width: content.width
            height: Math.max(statusSymbol.implicitHeight, statusText.implicitHeight) + 2 * 8
            radius: 8
            antialiasing: true
            color: LivePanelStyle.chipFill(Design.colors)
            Accessible.role: Accessible.StaticText
            Accessible.name: status.statusText

            MurmurSymbol {
                id: statusSymbol
                objectName: "meetingCaptureStatusSymbol"
                x: 10
                width: 14
                anchors.verticalCenter: parent.verticalCenter
                name: status.statusIcon
                size: 11
                font.weight: Font.DemiBold
                color: LivePanelStyle.secondaryText(Design.colors)
            }
            Text {
                id: statusText
                objectName: "meetingCaptureStatusText"
                x: 10 + 14 + 8
                width: Math.max(0, statusLine.width - statusText.x - 10)
                anchors.verticalCenter: parent.verticalCenter
                text: status.statusText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: LivePanelStyle.captionFont
                color: LivePanelStyle.primaryText(Design.colors)
                Accessible.ignored: true
            }
        }

        // Why a side is not heard, or that the transcript lags; the title,
        // the advice and the link stay separate for the screen reader.
        Rectangle {
            id: notice
            objectName: "meetingCaptureHealthNotice"
            visible: status.hasNotice
            width: content.width
            height: noticeTexts.implicitHeight + 2 * 8
            radius: 8
            antialiasing: true
            color: LivePanelStyle.chipFill(Design.colors)
            Accessible.role: Accessible.Grouping

            MurmurSymbol {
                objectName: "meetingCaptureNoticeSymbol"
                x: 10
                y: 8 + 1
                width: 14
                name: status.noticeIcon
                size: 11
                font.weight: Font.DemiBold
                color: LivePanelStyle.warning(Design.colors)
            }
            Column {
                id: noticeTexts
                x: 10 + 14 + 8
                y: 8
                width: Math.max(0, notice.width - noticeTexts.x - 10)
                spacing: 3

                Text {
                    objectName: "meetingCaptureNoticeTitle"
                    width: noticeTexts.width
                    text: status.noticeTitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: LivePanelStyle.primaryText(Design.colors)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: status.noticeTitle
                }
                Text {
                    id: recoveryText
                    objectName: "meetingCaptureNoticeRecovery"
                    visible: status.hasRecovery
                    width: noticeTexts.width
                    text: status.noticeRecovery
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: LivePanelStyle.captionFont
                    // One point between lines.
                    lineHeightMode: Text.FixedHeight
                    lineHeight: Math.ceil(recoveryMetrics.height) + 1
                    color: LivePanelStyle.secondaryText(Design.colors)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: status.noticeRecovery

                    FontMetrics {
                        id: recoveryMetrics
                        font: LivePanelStyle.captionFont
                    }
                }
                T.Button {
                    id: openSettings
                    objectName: "meetingCaptureOpenSettings"
                    visible: status.showsOpenSettings
                    text: status.openSettingsText
                    topPadding: 2
                    leftPadding: 0
                    rightPadding: 0
                    bottomPadding: 0
                    implicitWidth: openSettings.implicitContentWidth
                    implicitHeight: openSettings.implicitContentHeight + openSettings.topPadding
                    focusPolicy: Qt.StrongFocus
                    hoverEnabled: true
                    opacity: openSettings.down ? 0.6 : 1
                    Accessible.role: Accessible.Button
                    Accessible.name: openSettings.text
                    Keys.onReturnPressed: openSettings.clicked()
                    Keys.onEnterPressed: openSettings.clicked()
                    onClicked: status.openSettings()

                    contentItem: Text {
                        text: openSettings.text
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.DemiBold
                        font.underline: true
                        color: LivePanelStyle.primaryText(Design.colors)
                        Accessible.ignored: true
                    }

                    FocusRing {
                        target: openSettings
                        cornerRadius: 3
                        visible: openSettings.visualFocus
                    }
                }
            }
        }
    }
}
