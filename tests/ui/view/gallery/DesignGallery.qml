pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// Every component of the design kit in each of its states, for the view
// tests and the screenshots. Loaded by tests only.
Rectangle {
    id: root
    // The long texts show how labels shrink, truncate and wrap; the
    // right-to-left ones how the kit mirrors.
    property bool longTexts: false
    property bool rightToLeft: false
    readonly property string word: root.rightToLeft ? "שמירה" : "Save"
    readonly property string phrase: root.longTexts
                                     ? (root.rightToLeft ? "שמירת התמלול המלא של הפגישה הארוכה הזאת בתיקייה אחרת לגמרי"
                                                         : "Save the whole transcript of this long meeting into another folder")
                                     : root.word
    readonly property string sentence: root.rightToLeft
                                       ? "ההקלטה נשמרה, אבל התמלול נכשל. אפשר לנסות שוב מאוחר יותר."
                                       : "The recording was saved, but its transcription failed. You can try again later."

    width: 1340
    height: 1700
    color: Design.colors.appBackground
    LayoutMirroring.enabled: root.rightToLeft
    LayoutMirroring.childrenInherit: true

    component Section: Text {
        color: Design.colors.secondaryText
        font.pixelSize: 11
        font.weight: Font.DemiBold
    }

    // Positioners, not nested layouts: Qt 6.4's layouts nested in another can
    // keep a height-for-width child at its first height.
    Row {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 32

        // Buttons
        Column {
            width: 620
            spacing: 10
            Section { text: "Primary" }
            PrimaryButton { objectName: "primaryLarge"; size: PrimaryButton.Large; text: root.word }
            PrimaryButton { objectName: "primaryRegular"; size: PrimaryButton.Regular; text: root.phrase }
            PrimaryButton { objectName: "primaryCompact"; size: PrimaryButton.Compact; text: root.word }
            PrimaryButton { objectName: "primaryFilling"; width: parent.width; size: PrimaryButton.Regular; fillsWidth: true; text: root.phrase }
            PrimaryButton { objectName: "primaryNarrow"; width: 120; size: PrimaryButton.Regular; text: root.phrase }
            RowLayout {
                spacing: 10
                PrimaryButton { objectName: "primaryDisabled"; enabled: false; text: root.word }
                PrimaryButton { objectName: "primaryInProgress"; enabled: false; isInProgress: true; text: root.word }
            }
            Section { text: "Secondary" }
            RowLayout {
                spacing: 10
                SecondaryButton { objectName: "secondaryGround"; text: root.phrase }
                SecondaryButton { objectName: "secondaryDisabled"; enabled: false; text: root.word }
            }
            Rectangle {
                width: parent.width
                implicitHeight: cardRow.implicitHeight + 24
                radius: 10
                color: Design.colors.cardBackground
                RowLayout {
                    id: cardRow
                    anchors.centerIn: parent
                    spacing: 10
                    SecondaryButton { objectName: "secondaryCard"; surface: SecondaryButton.Card; size: PrimaryButton.Compact; text: root.word }
                    SecondaryButton { objectName: "secondaryDestructive"; surface: SecondaryButton.Card; isDestructive: true; text: root.rightToLeft ? "מחיקה" : "Delete" }
                    SecondaryButton { objectName: "secondaryLarge"; surface: SecondaryButton.Card; size: PrimaryButton.Large; text: root.word }
                }
            }
            Section { text: "Text buttons" }
            RowLayout {
                spacing: 16
                TextButton { objectName: "textSecondary"; text: root.phrase }
                TextButton { objectName: "textInk"; emphasis: TextButton.Ink; showsArrow: true; text: root.word }
                TextButton { objectName: "textUnderlined"; emphasis: TextButton.Ink; underlined: true; size: 11; text: root.word }
                TextButton { objectName: "textDisabled"; enabled: false; text: root.word }
            }
            Section { text: "Press" }
            PressButton {
                objectName: "pressButton"
                pressedScale: 0.9
                contentItem: Text {
                    objectName: "pressLabel"
                    text: root.word
                    color: Design.colors.primaryText
                    font.pixelSize: 13
                }
                background: Rectangle { radius: 6; color: Design.colors.controlFill }
                padding: 8
            }
            Section { text: "Fields" }
            MurmurField { objectName: "field"; width: 260; placeholderText: root.phrase }
            MurmurField { objectName: "fieldMonospaced"; width: 260; monospaced: true; text: "whisper-large-v3" }
            MurmurField { objectName: "fieldDisabled"; width: 260; enabled: false; text: root.word }
            Section { text: "Scrubber" }
            VoiceOverScrubber {
                id: scrubber
                objectName: "scrubber"
                width: 260
                property real lastSeek: -1
                duration: 300
                currentTime: 30
                onSeek: seconds => { scrubber.lastSeek = seconds; scrubber.currentTime = seconds }
            }
            VoiceOverScrubber { objectName: "scrubberEmpty"; width: 260; duration: 0 }
            Section { text: "Chips" }
            Flow {
                width: parent.width
                spacing: 8
                MurmurChip { objectName: "chipRegular"; text: root.word }
                MurmurChip { objectName: "chipMicro"; size: MurmurChip.Micro; text: root.word }
                MurmurChip { objectName: "chipDot"; text: root.phrase; dot: Design.colors.recordingRed }
                MurmurChip { objectName: "chipSymbol"; text: root.word; systemImage: "waveform"; foreground: Design.colors.secondaryText }
            }
        }

        // Notices, toasts, surfaces
        Column {
            width: 620
            spacing: 10
            Section { text: "Notices" }
            MurmurNotice {
                objectName: "noticeWarning"
                width: parent.width
                kind: MurmurNotice.Warning
                title: root.sentence
                detail: root.longTexts ? root.sentence : ""
                actionTitle: root.rightToLeft ? "ניסיון חוזר" : "Try Again"
                hasAction: true
                hasDismissAction: true
                dismissLabel: "Dismiss"
            }
            MurmurNotice {
                objectName: "noticeError"
                width: parent.width
                kind: MurmurNotice.Error
                emphasis: MurmurNotice.Message
                title: root.phrase
                actionTitle: "Unused"
            }
            MurmurNotice {
                objectName: "noticeInfo"
                width: parent.width
                kind: MurmurNotice.Info
                title: root.word
                detail: root.sentence
                fill: Design.colors.cardBackgroundSoft
            }
            MurmurNotice {
                objectName: "noticeMessageNarrow"
                width: 200
                kind: MurmurNotice.Info
                emphasis: MurmurNotice.Message
                title: root.sentence
            }
            Section { text: "Toasts" }
            MurmurToast {
                objectName: "toastShort"
                message: root.word
                systemImage: "info.circle"
            }
            MurmurToast {
                objectName: "toastAtCap"
                maxWidth: 320
                message: root.sentence + " " + root.sentence
                systemImage: "exclamationmark.triangle.fill"
                iconColor: Design.colors.warningOrange
                actionTitle: root.rightToLeft ? "פתיחה" : "Open"
                hasAction: true
                actionAccessibilityIdentifier: "toastOpenAction"
            }
            Section { text: "Width cap" }
            MurmurCappedWidth {
                objectName: "capNarrowContent"
                maxWidth: 400
                Rectangle { implicitWidth: 120; implicitHeight: 20; color: Design.colors.controlFill }
            }
            MurmurCappedWidth {
                objectName: "capWideContent"
                maxWidth: 300
                Text {
                    objectName: "capWideText"
                    text: root.sentence + " " + root.sentence
                    wrapMode: Text.Wrap
                    color: Design.colors.primaryText
                }
            }
            MurmurCappedWidth {
                objectName: "capNarrowOffer"
                maxWidth: 400
                proposedWidth: 200
                Text { text: root.sentence; wrapMode: Text.Wrap; color: Design.colors.primaryText }
            }
            Section { text: "Surfaces" }
            RowLayout {
                spacing: 16
                Item {
                    implicitWidth: 140
                    implicitHeight: 36
                    InkSurface { objectName: "inkSurface"; anchors.fill: parent }
                    Text { anchors.centerIn: parent; text: root.word; color: Design.colors.hudText }
                }
                Item {
                    implicitWidth: 140
                    implicitHeight: 36
                    FloatingSurface { objectName: "paperSurface"; anchors.fill: parent; tone: FloatingSurface.Paper; radius: 16 }
                    Text { anchors.centerIn: parent; text: root.word; color: Design.colors.primaryText }
                }
                Item {
                    implicitWidth: 140
                    implicitHeight: 36
                    AdaptiveFloatingGlassSurface {
                        objectName: "glassSurface"
                        anchors.fill: parent
                        legacyFill: Design.colors.cardBackground
                        legacyBorder: Design.colors.glassBorder
                    }
                    Text { anchors.centerIn: parent; text: root.word; color: Design.colors.primaryText }
                }
            }
            Section { text: "Playback band, sheen, back to current" }
            TranscriptTextView {
                objectName: "transcript"
                width: 320
                transcript: root.longTexts ? root.sentence + " " + root.sentence : root.sentence
                playbackStart: 14
                playbackEnd: 60
                // One mark before the band, one inside it.
                searchMarks: [{start: 4, end: 13}, {start: 33, end: 46}]
            }
            RowLayout {
                spacing: 16
                BackToCurrentPill { pointsUp: true }
                BackToCurrentPill { pointsUp: false }
            }
            Rectangle {
                objectName: "workingCard"
                implicitWidth: 320
                implicitHeight: 72
                radius: 10
                color: Design.colors.messageBackground
                Text {
                    anchors.fill: parent
                    anchors.margins: 12
                    text: root.sentence
                    wrapMode: Text.Wrap
                    color: Design.colors.messageText
                }
                WorkingCardSheen {
                    objectName: "workingSheen"
                    anchors.fill: parent
                    cornerRadius: 10
                }
            }
            Item {
                implicitWidth: 260
                implicitHeight: 80
                MurmurShadowRaised { shadowSource: raisedCard }
                Rectangle {
                    id: raisedCard
                    objectName: "raisedCard"
                    x: 10; y: 10; width: 240; height: 56
                    radius: 10
                    color: Design.colors.cardBackground
                }
            }
        }
    }
}
