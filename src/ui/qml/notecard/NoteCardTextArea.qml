pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The card's text area: what its note's state shows there, the transcript
// (plain, with its timed lines as links, with the search's marks, or with
// the playing line marked, cut at ten lines for a note read on its own
// page), the live text, the working placeholder or text, a failure, an
// import problem with its recovery, an interrupted transcription or
// polishing. The card sets its width, and it takes the height of what it
// shows.
ComponentHost {
    id: textArea
    property NoteCardViewModel card: null
    // Which of the views shows (the card's text area kind).
    property int area: NoteCardViewModel.Ready
    property string shownText
    property color shownTextColor
    property int lineLimit: 0
    property string highlightText
    property bool takesTab: false
    property bool working: false

    fillsHost: false

    component: {
        switch (textArea.area) {
        case NoteCardViewModel.Playing: return playingText
        case NoteCardViewModel.LivePreview: return livePreview
        case NoteCardViewModel.WorkingPlaceholder: return placeholderRow
        case NoteCardViewModel.WorkingText: return workingText
        case NoteCardViewModel.FailedOrNoSpeech: return statusView
        case NoteCardViewModel.AudioImportProblem:
        case NoteCardViewModel.VideoImportProblem: return importNotice
        case NoteCardViewModel.Interrupted: return errorNotice
        case NoteCardViewModel.Polishing: return polishingNotice
        // A text without links or marks needs no document
        // of its own: a plain text item makes the card much
        // cheaper to build. A one-letter search marks nothing.
        default: return textArea.highlightText.length > 1 ? searchText
                        : textArea.card !== null && textArea.card.hasLinks ? readyText : plainReadyText
        }
    }

    // The final text fades in where the working placeholder stood.
    function showFinalText(text: Item, fade: Animation) {
        if (textArea.card && textArea.card.fadesInFinalText) {
            text.opacity = 0
            fade.start()
        }
        if (textArea.card)
            textArea.card.finalTextShown()
    }

    Component {
        id: importNotice
        ImportRecoveryNotice {
            id: recovery
            readonly property var parts: textArea.card.importNotice
            objectName: "cardImportNotice"
            width: textArea.width
            icon: recovery.parts.icon ?? ""
            title: recovery.parts.title ?? ""
            detail: recovery.parts.detail ?? ""
            buttons: recovery.parts.buttons ?? []
            takesTab: textArea.takesTab
            onButtonTriggered: id => textArea.card.runButton("notice", id)
        }
    }

    Component {
        id: errorNotice
        TranscriptionErrorNotice {
            id: interrupted
            readonly property var parts: textArea.card.errorNotice
            objectName: "cardErrorNotice"
            width: textArea.width
            title: interrupted.parts.title
            notice: interrupted.parts.notice
            Component.onCompleted: textArea.card.finalTextShown()
        }
    }

    Component {
        id: polishingNotice
        PolishingNotice {
            id: polishing
            readonly property var parts: textArea.card.polishingNotice
            objectName: "cardPolishingNotice"
            width: textArea.width
            title: polishing.parts.title
            text: polishing.parts.text
            Component.onCompleted: textArea.card.finalTextShown()
        }
    }

    Component {
        id: workingText
        Text {
            objectName: "cardWorkingText"
            width: textArea.width
            text: textArea.shownText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Design.colors.messageText
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(font.pixelSize * 1.2) + 7
            maximumLineCount: textArea.lineLimit > 0 ? textArea.lineLimit : 100000
            elide: textArea.lineLimit > 0 ? Text.ElideRight : Text.ElideNone
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Component.onCompleted: textArea.card.finalTextShown()
        }
    }

    // A text view without a line limit of its own, cut after ten lines for
    // a note read on its own page.
    component LineLimitedClip: Item {
        id: clipBox
        // A TranscriptTextView or a HighlightedSearchView: both tell their
        // line count and content height.
        property var view: null
        property int topInset: 0
        // Room the view leaves around itself inside the box.
        property real extraHeight: 0
        readonly property real perLine: clipBox.view && clipBox.view.lineCount > 0
                                        ? clipBox.view.contentHeight / clipBox.view.lineCount : 0
        readonly property bool cut: textArea.lineLimit > 0 && clipBox.view !== null
                                    && clipBox.view.lineCount > textArea.lineLimit
        clip: clipBox.cut
        width: textArea.width
        implicitHeight: clipBox.view === null ? 0
                        : clipBox.cut ? clipBox.topInset + clipBox.perLine * textArea.lineLimit
                                      : clipBox.view.implicitHeight + clipBox.extraHeight
    }

    Component {
        id: readyText
        LineLimitedClip {
            view: finalText
            topInset: 10
            TranscriptTextView {
                id: finalText
                objectName: "cardTranscript"
                width: textArea.width
                transcript: textArea.shownText
                links: textArea.card ? textArea.card.links : []
                color: textArea.shownTextColor
                font.pixelSize: 16
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                onLinkClicked: function(address) { textArea.card.openLink(address) }
                Component.onCompleted: textArea.showFinalText(finalText, fadeIn)
                NumberAnimation {
                    id: fadeIn
                    target: finalText
                    property: "opacity"
                    to: 1
                    duration: 200
                    easing.type: Easing.OutQuad
                }
            }
        }
    }

    Component {
        id: plainReadyText
        Text {
            id: plainFinal
            objectName: "cardTranscript"
            width: textArea.width
            readonly property string transcript: plainFinal.text
            // Only what its lines need at its width: it shapes all it is
            // given.
            text: NoteCardControls.leadingShownText(textArea.shownText, textArea.lineLimit,
                                                    plainFinal.width - plainFinal.leftPadding - plainFinal.rightPadding,
                                                    plainFinal.font, plainFinal.widenings)
            // Times the cut text was doubled because its characters were
            // narrower than guessed: it filled no more lines than are shown.
            property int widenings: 0
            function takeMoreIfShort() {
                if (textArea.lineLimit > 0 && !plainFinal.truncated && plainFinal.text.length < textArea.shownText.length)
                    ++plainFinal.widenings
            }
            onTextChanged: widenLater.restart()
            onTruncatedChanged: widenLater.restart()
            // A turn later, not while the text lays itself out.
            Timer {
                id: widenLater
                interval: 0
                onTriggered: plainFinal.takeMoreIfShort()
            }
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: textArea.shownTextColor
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(plainFinal.font.pixelSize * 1.2) + 7
            maximumLineCount: textArea.lineLimit > 0 ? textArea.lineLimit : 100000
            elide: textArea.lineLimit > 0 ? Text.ElideRight : Text.ElideNone
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Component.onCompleted: textArea.showFinalText(plainFinal, plainFadeIn)
            NumberAnimation {
                id: plainFadeIn
                target: plainFinal
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.OutQuad
            }
        }
    }

    Component {
        id: playingText
        LineLimitedClip {
            view: playing
            topInset: 10
            TranscriptTextView {
                id: playing
                objectName: "cardPlayingTranscript"
                width: textArea.width
                transcript: textArea.shownText
                links: textArea.card.links
                playbackStart: textArea.card.highlightStart
                playbackEnd: textArea.card.highlightEnd
                font.pixelSize: 16
                leftPadding: 12
                rightPadding: 12
                topPadding: 10
                bottomPadding: 10
                onLinkClicked: function(address) { textArea.card.openLink(address) }
            }
        }
    }

    Component {
        id: searchText
        LineLimitedClip {
            objectName: "cardSearchText"
            view: marked
            topInset: 10
            extraHeight: 20
            HighlightedSearchView {
                id: marked
                x: 12
                y: 10
                width: parent.width - 24
                text: textArea.shownText
                searchText: textArea.highlightText
                lineLimit: textArea.lineLimit
                font.pixelSize: 16
            }
        }
    }

    Component {
        id: livePreview
        Column {
            objectName: "cardLivePreview"
            width: textArea.width
            Component.onCompleted: textArea.card.finalTextShown()
            Column {
                id: liveText
                // Read once: each read splits the whole streamed text again.
                readonly property var paragraphs: textArea.card.liveParagraphs
                x: 12
                width: parent.width - 24
                topPadding: 10
                bottomPadding: 10
                Repeater {
                    model: liveText.paragraphs
                    delegate: Column {
                        id: paragraph
                        required property int index
                        required property string modelData
                        width: parent.width
                        TranscriptTextView {
                            objectName: "liveParagraph"
                            width: parent.width
                            transcript: paragraph.modelData
                            // The paragraph still being written carries the band.
                            playbackStart: 0
                            playbackEnd: paragraph.index === liveText.paragraphs.length - 1
                                         ? paragraph.modelData.length : 0
                            font.pixelSize: 16
                        }
                        Item {
                            width: 1
                            height: paragraph.index < liveText.paragraphs.length - 1 ? 10 : 0
                        }
                    }
                }
            }
            Row {
                visible: textArea.card.canStop
                width: parent.width
                Item {
                    width: parent.width - 12 - liveStop.width
                    height: 1
                }
                StopTranscriptionButton {
                    id: liveStop
                    objectName: "liveStopButton"
                    takesTab: textArea.takesTab
                    onAction: textArea.card.stop()
                }
                bottomPadding: 8
            }
        }
    }

    Component {
        id: placeholderRow
        Text {
            objectName: "cardPlaceholder"
            width: textArea.width
            text: textArea.shownText
            textFormat: Text.PlainText
            color: Design.colors.secondaryText
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize * 1.2 + 7
            wrapMode: Text.Wrap
            padding: 10
            topPadding: 15
            bottomPadding: 15
            Component.onCompleted: {
                if (textArea.card && textArea.working)
                    textArea.card.placeholderShown()
            }
        }
    }

    Component {
        id: statusView
        Column {
            objectName: "cardStatus"
            width: textArea.width
            spacing: 4
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Text {
                text: textArea.card.statusHeadline
                color: Design.colors.secondaryText
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 7
            }
            Text {
                visible: text.length > 0
                width: parent.width - 24
                text: textArea.card.statusDetail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Design.colors.secondaryText
                font.pixelSize: 13
            }
            Text {
                visible: text.length > 0
                width: parent.width - 24
                text: textArea.card.statusNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Design.colors.secondaryText
                font.pixelSize: 13
            }
        }
    }
}
