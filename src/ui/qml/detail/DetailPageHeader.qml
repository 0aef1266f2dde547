pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The rows above a note's transcript, each only while it applies: the title
// field while the whole transcript is edited, the date and length, the
// meeting's notice that the other participants were not recorded, the
// notice that playback highlighting may be approximate, and the note's
// translation under way or failed.
Column {
    id: root
    required property DetailedTranscriptionViewModel page
    readonly property DetailPageHeaderViewModel header: root.page.header

    objectName: "detailPageHeader"

    MurmurField {
        id: titleField
        objectName: "detailTitleField"
        visible: root.page.isBulkEditMode
        x: 16
        width: root.width - 32
        fieldHeight: 36
        font.pixelSize: 20
        font.weight: Font.DemiBold
        placeholderText: root.header.titlePlaceholder
        Accessible.name: root.header.titlePlaceholder
        onTextEdited: root.page.saveTitle(titleField.text)
        // Filled when it shows; the typed text is the page's from then on.
        onVisibleChanged: {
            if (titleField.visible)
                titleField.text = root.page.title
        }
        Component.onCompleted: titleField.text = root.page.title
    }
    Item {
        width: root.width
        height: 12
        visible: titleField.visible
    }

    Item {
        objectName: "detailNoteInfoRow"
        width: root.width
        height: info.implicitHeight + 24
        Text {
            id: info
            objectName: "detailTimestamp"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            text: root.header.timestamp
            textFormat: Text.PlainText
            color: Design.colors.secondaryText
            font.pixelSize: 13
        }
        Text {
            objectName: "detailDuration"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            visible: text.length > 0
            text: root.header.durationText
            textFormat: Text.PlainText
            color: Design.colors.secondaryText
            font.pixelSize: 13
        }
    }

    // A meeting recorded without the other participants, and why.
    Item {
        id: missingRow
        objectName: "detailMissingOtherSideAudioRow"
        readonly property DetailMissingOtherSideAudio missing: root.page.missingOtherSideAudio
        visible: missingRow.missing.showsNotice
        width: root.width
        height: missingRow.visible ? missingNotice.implicitHeight + 8 : 0
        MeetingMissingOtherSideAudioNotice {
            id: missingNotice
            objectName: "meetingMissingOtherSideAudioNotice"
            x: 16
            width: missingRow.width - 32
            visible: missingRow.visible
            status: missingRow.missing.status
            needsRestart: missingRow.missing.needsRestart
            onOpenSettings: missingRow.missing.openMeetingRecordingSettings()
            onRestart: missingRow.missing.restart()
        }
    }

    Item {
        objectName: "playbackAlignmentApproximateNotice"
        visible: root.header.showsApproximateAlignmentNotice
        width: root.width
        height: notice.height + 8
        Accessible.role: Accessible.StaticText
        Accessible.name: root.header.approximateAlignmentText

        Rectangle {
            id: notice
            x: 16
            width: parent.width - 32
            height: noticeRow.implicitHeight + 14
            radius: 6
            antialiasing: true
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.06)
            border.width: 1
            border.color: Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
            Row {
                id: noticeRow
                x: 10
                y: 7
                width: parent.width - 20
                spacing: 6
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "waveform"
                    size: 10
                    font.weight: Font.Medium
                    color: Design.colors.secondaryText
                }
                Text {
                    width: noticeRow.width - 16
                    text: root.header.approximateAlignmentText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Design.colors.secondaryText
                    font.pixelSize: 11
                    Accessible.ignored: true
                }
            }
        }
    }

    Item {
        objectName: "detailTranslationState"
        visible: root.header.showsTranslating || root.header.showsTranslationFailure
        width: root.width
        height: (root.header.showsTranslating ? translating.implicitHeight : failure.implicitHeight) + 8
        TranslatingIndicatorBar {
            id: translating
            objectName: "detailTranslating"
            x: 16
            width: parent.width - 32
            visible: root.header.showsTranslating
        }
        TranslationFailureInlineView {
            id: failure
            objectName: "detailTranslationFailure"
            x: 16
            width: Math.min(implicitWidth, parent.width - 32)
            visible: !root.header.showsTranslating && root.header.showsTranslationFailure
            failure: root.header.translationFailure
            onRetry: root.header.retryTranslationFromHeader()
        }
    }
}
