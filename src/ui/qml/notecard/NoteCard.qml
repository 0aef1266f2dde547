pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// A note in the home list: its heading and time, what its state shows in
// the text area (an import problem, the playing text with its line marked,
// the live text or the working placeholder, a failure, the transcript with
// its timed lines as links), the stop and retry buttons and the play control
// with the note's length. Its rules and view state are the card's view model,
// made when the card is and gone with it.
T.ItemDelegate {
    id: root
    required property int index
    required property string noteId
    required property string heading
    required property string timestamp
    required property string messageText
    required property string sourceSymbol
    required property bool isPlaying
    required property var observed
    property NoteCardFactory cards
    property string highlightText
    property NoteCardViewModel card: null
    signal openRequested(string noteId)

    implicitHeight: column.implicitHeight + root.topPadding + root.bottomPadding
    padding: 16
    // The list holds the keyboard: the arrows move its current row, Return
    // opens it; Tab reaches the card's own buttons.
    focusPolicy: Qt.NoFocus
    hoverEnabled: true
    Accessible.role: Accessible.ListItem
    Accessible.name: root.heading
    Accessible.description: root.shownText
    onClicked: root.openRequested(root.noteId)

    // The list reuses its rows: a row that shows another note gets that
    // note's card, and a row put back in the pool gives its card up.
    function takeCard() {
        root.giveCardUp()
        if (root.cards)
            root.card = root.cards.makeCard(root.noteId, root.highlightText, root)
        if (root.card)
            root.card.cameOnScreen()
    }
    function giveCardUp() {
        if (root.card && root.cards)
            root.cards.releaseCard(root.card)
        root.card = null
    }
    Component.onCompleted: root.takeCard()
    ListView.onReused: root.takeCard()
    ListView.onPooled: root.giveCardUp()
    onObservedChanged: {
        if (root.card)
            root.card.setObservedValue(root.observed)
    }
    onHighlightTextChanged: {
        if (root.card)
            root.card.setHighlight(root.highlightText)
    }
    readonly property int textArea: root.card ? root.card.textArea : NoteCardViewModel.Ready
    readonly property string shownText: root.card ? root.card.shownText : root.messageText
    readonly property color shownTextColor: root.card && root.card.shownTextIsPlaceholder ? Design.colors.secondaryText
                                                                                          : Design.colors.messageText

    // The final text fades in where the working placeholder stood.
    function showFinalText(text: Item, fade: Animation) {
        if (root.card && root.card.fadesInFinalText) {
            text.opacity = 0
            fade.start()
        }
        if (root.card)
            root.card.finalTextShown()
    }
    readonly property bool working: root.card !== null && root.card.isWorking
    readonly property bool showsViewFullTranscript: root.card !== null && root.card.showsViewFullTranscript
    readonly property bool showsAudioRow: root.card !== null && root.card.showsAudioRow

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 12
            antialiasing: true
            color: Design.colors.messageBackground
            border.width: 1
            border.color: root.ListView.isCurrentItem && root.ListView.view.activeFocus
                          ? Design.colors.primaryText : Design.colors.subtleBorder
        }
        // Behind the card's words while its note is being worked on.
        ComponentHost {
            anchors.fill: parent
            active: root.working
            component: Component {
                WorkingCardSheen {
                    cornerRadius: 12
                }
            }
        }
    }

    Column {
        id: column
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        spacing: 8

        Row {
            id: header
            spacing: 8
            width: parent.width
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.sourceSymbol
                size: 12
                color: Design.colors.secondaryText
            }
            Text {
                objectName: "noteHeading"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 20 - timestampText.width - 8 - trailing.width - 8
                text: root.heading
                textFormat: Text.PlainText
                color: Design.colors.primaryText
                font.pixelSize: 14
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                id: timestampText
                anchors.verticalCenter: parent.verticalCenter
                text: root.timestamp
                color: Design.colors.tertiaryText
                font.pixelSize: 11
            }
            Row {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                // Made only while shown: most cards never need them, and a
                // card is made whenever the list shows another note.
                ComponentHost {
                    fillsHost: false
                    active: root.working && root.card !== null && root.card.canStop
                            && root.textArea !== NoteCardViewModel.LivePreview
                    component: Component {
                        StopTranscriptionButton {
                            objectName: "cardStopButton"
                            onAction: root.card.stop()
                        }
                    }
                }
                ComponentHost {
                    fillsHost: false
                    active: !root.working && root.card !== null && root.card.canRetry
                    component: Component {
                        ActionIconButton {
                            objectName: "cardRetryButton"
                            icon: "arrow.clockwise"
                            help: root.card ? root.card.retryHelp : ""
                            isDisabled: root.card !== null && root.card.retryDisabled
                            onAction: root.card.retry()
                        }
                    }
                }
            }
        }

        ComponentHost {
            id: textArea
            objectName: "cardTextArea"
            width: parent.width
            height: textArea.item ? textArea.item.implicitHeight : 0
            // The card gives the width and the text its height; a wrapped
            // text's own width, or a height set back on it, only loops back.
            implicitWidth: 0
            fillsHost: false
            component: {
                switch (root.textArea) {
                case NoteCardViewModel.Playing: return playingText
                case NoteCardViewModel.LivePreview: return livePreview
                case NoteCardViewModel.WorkingPlaceholder: return placeholderRow
                case NoteCardViewModel.FailedOrNoSpeech: return statusView
                case NoteCardViewModel.AudioImportProblem:
                case NoteCardViewModel.VideoImportProblem:
                case NoteCardViewModel.Interrupted: return placeholderRow
                case NoteCardViewModel.Polishing: return polishingText
                // A text without links or marks needs no document of its
                // own: a plain text item makes the card much cheaper to
                // build. A one-letter search marks nothing.
                default: return root.highlightText.length > 1 ? searchText
                                : root.card !== null && root.card.hasLinks ? readyText : plainReadyText
                }
            }
        }

        Row {
            id: footer
            width: parent.width
            spacing: 8
            // From the card, not from the children: a child of a hidden row
            // reads as hidden itself, so the row would never show again.
            visible: root.showsViewFullTranscript || root.showsAudioRow
            ComponentHost {
                id: viewFull
                fillsHost: false
                active: root.showsViewFullTranscript
                component: Component {
                    Basic.Button {
                        id: viewFullButton
                        objectName: "viewFullTranscriptButton"
                        flat: true
                        padding: 0
                        background: null
                        contentItem: ViewFullTranscriptLabel {}
                        containmentMask: viewFullButton.contentItem
                        onClicked: root.card.openDetail()
                    }
                }
            }
            Item {
                width: footer.width - (root.showsViewFullTranscript ? viewFull.width + footer.spacing : 0)
                       - (root.showsAudioRow ? playback.width : 0)
                height: 1
            }
            Row {
                id: playback
                objectName: "cardPlaybackControls"
                visible: root.showsAudioRow
                spacing: 0
                Item {
                    width: 40
                    height: 40
                    ComponentHost {
                        anchors.centerIn: parent
                        fillsHost: false
                        active: root.card !== null && root.card.loadingAudio
                        component: Component {
                            Basic.BusyIndicator {
                                running: true
                                width: 24
                                height: 24
                                scale: 0.7
                            }
                        }
                    }
                    PressButton {
                        id: playButton
                        objectName: "cardPlayButton"
                        anchors.fill: parent
                        visible: root.card !== null && !root.card.loadingAudio
                        padding: 8
                        activeFocusOnTab: true
                        focusPolicy: Qt.TabFocus
                        readonly property string symbol: root.card === null || !root.card.playing
                                                         ? "waveform.path.ecg"
                                                         : root.card.audioPaused ? "play" : "pause"
                        Accessible.name: playButton.symbol
                        contentItem: MurmurSymbol {
                            name: playButton.symbol
                            size: 16
                            color: Design.colors.accent
                        }
                        // The press button already clicks on Return and Enter;
                        // a handler of its own here would toggle twice.
                        onClicked: root.card.toggle()
                    }
                }
                Text {
                    objectName: "cardDuration"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.card ? root.card.durationText : ""
                    color: Design.colors.secondaryText
                    font.pixelSize: 13
                    font.family: "monospace"
                }
            }
        }
    }

    Component {
        id: readyText
        TranscriptTextView {
            id: finalText
            objectName: "cardTranscript"
            width: textArea.width
            transcript: root.shownText
            links: root.card ? root.card.links : []
            color: root.shownTextColor
            font.pixelSize: 16
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            onLinkClicked: function(address) { root.card.openLink(address) }
            Component.onCompleted: root.showFinalText(finalText, fadeIn)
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

    Component {
        id: plainReadyText
        Text {
            id: plainFinal
            objectName: "cardTranscript"
            width: textArea.width
            readonly property string transcript: plainFinal.text
            text: root.shownText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: root.shownTextColor
            font.pixelSize: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: Math.ceil(plainFinal.font.pixelSize * 1.2) + 7
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            Component.onCompleted: root.showFinalText(plainFinal, plainFadeIn)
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
        TranscriptTextView {
            objectName: "cardPlayingTranscript"
            width: textArea.width
            transcript: root.shownText
            links: root.card.links
            playbackStart: root.card.highlightStart
            playbackEnd: root.card.highlightEnd
            font.pixelSize: 16
            leftPadding: 12
            rightPadding: 12
            topPadding: 10
            bottomPadding: 10
            onLinkClicked: function(address) { root.card.openLink(address) }
        }
    }

    Component {
        id: searchText
        Item {
            objectName: "cardSearchText"
            width: textArea.width
            implicitHeight: marked.implicitHeight + 20
            HighlightedSearchView {
                id: marked
                x: 12
                y: 10
                width: parent.width - 24
                text: root.shownText
                searchText: root.highlightText
            }
        }
    }

    Component {
        id: livePreview
        Column {
            objectName: "cardLivePreview"
            width: textArea.width
            Component.onCompleted: root.card.finalTextShown()
            Column {
                id: liveText
                // Read once: each read splits the whole streamed text again.
                readonly property var paragraphs: root.card.liveParagraphs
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
                visible: root.card.canStop
                width: parent.width
                Item {
                    width: parent.width - 12 - liveStop.width
                    height: 1
                }
                StopTranscriptionButton {
                    id: liveStop
                    objectName: "liveStopButton"
                    onAction: root.card.stop()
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
            text: root.shownText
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
                if (root.card && root.working)
                    root.card.placeholderShown()
            }
        }
    }

    Component {
        id: polishingText
        Text {
            id: polishing
            objectName: "cardPolishing"
            width: textArea.width
            text: root.shownText
            textFormat: Text.PlainText
            color: Design.colors.secondaryText
            font.pixelSize: 16
            wrapMode: Text.Wrap
            padding: 10
            AITitleShimmer {
                target: polishing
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
                text: root.card.statusHeadline
                color: Design.colors.secondaryText
                font.pixelSize: 16
                lineHeightMode: Text.FixedHeight
                lineHeight: font.pixelSize * 1.2 + 7
            }
            Text {
                visible: text.length > 0
                width: parent.width - 24
                text: root.card.statusDetail
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Design.colors.secondaryText
                font.pixelSize: 13
            }
            Text {
                visible: text.length > 0
                width: parent.width - 24
                text: root.card.statusNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Design.colors.secondaryText
                font.pixelSize: 13
            }
        }
    }
}
