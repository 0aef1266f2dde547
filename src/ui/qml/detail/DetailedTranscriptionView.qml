pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The page of one note: its toolbar over the main column, and the trailing
// slot of the assistant's panel. The main column takes the keyboard (unless
// the note is a video, whose player has it) for Space and the arrows, which
// play and seek; keys it does not take pass on.
Item {
    id: root
    required property DetailedTranscriptionViewModel viewModel
    // The note's speaker transcript shows instead of its paragraphs.
    readonly property bool showsSpeakerTranscript: root.viewModel.showSpeakerView
                                                   && root.viewModel.hasSpeakerTranscript
    objectName: "detailedTranscriptionView"

    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            DetailToolbar {
                id: toolbar
                Layout.fillWidth: true
                viewModel: root.viewModel
            }

            FocusScope {
                id: mainColumn
                objectName: "detailMainColumn"
                Layout.fillWidth: true
                Layout.fillHeight: true
                activeFocusOnTab: false
                Accessible.role: Accessible.Pane
                Accessible.name: root.viewModel.title
                Keys.onPressed: event => {
                    // From the page Tab goes to its toolbar, whatever lies
                    // after the page in the window.
                    if (event.key === Qt.Key_Tab && !(event.modifiers & Qt.ShiftModifier)) {
                        // The back-to-current pill first, while it shows.
                        if (backToCurrent.visible && !backToCurrent.activeFocus)
                            backToCurrent.forceActiveFocus(Qt.TabFocusReason)
                        else
                            toolbar.focusFirstStop()
                        event.accepted = true
                        return
                    }
                    event.accepted = root.viewModel.handleKey(event.key, event.modifiers)
                }
                onActiveFocusChanged: root.viewModel.isViewFocused = mainColumn.activeFocus
                // A click on the page gives it the keyboard back.
                TapHandler {
                    onTapped: {
                        if (!root.viewModel.isVideoSource)
                            mainColumn.forceActiveFocus(Qt.MouseFocusReason)
                    }
                }

                DetailPageHeader {
                    id: header
                    x: 8
                    width: mainColumn.width - 16
                    page: root.viewModel
                }
                // A meeting's markers, above the paragraphs and the speaker
                // view alike.
                MeetingMarkersCard {
                    id: markersCard
                    anchors.top: header.bottom
                    x: 8
                    width: mainColumn.width - 16
                    height: markersCard.implicitHeight
                    markers: root.viewModel.meetingMarkers
                }
                // A video note's page, in the place of the paragraphs and
                // the floating player; its speaker pane takes the cues'
                // place while the speaker view shows.
                Item {
                    id: videoPage
                    readonly property bool active: root.viewModel.videoPage !== null
                    objectName: "detailVideoPageSlot"
                    anchors.top: markersCard.bottom
                    anchors.bottom: parent.bottom
                    width: mainColumn.width
                    visible: videoPage.active
                    Repeater {
                        model: videoPage.active ? [root.viewModel.videoPage] : []
                        delegate: VideoSubtitleEditorView {
                            required property VideoSubtitleEditorViewModel modelData
                            width: videoPage.width
                            height: videoPage.height
                            focus: true
                            viewModel: modelData
                            showsSpeakerTranscript: root.showsSpeakerTranscript
                        }
                    }
                }
                // The note's timed paragraphs, 24 points apart, as the search
                // lets them through; each row is made as it comes into view.
                // The speaker view takes the list's place while it shows.
                Item {
                    objectName: "detailSpeakerViewSlot"
                    anchors.top: markersCard.bottom
                    anchors.bottom: parent.bottom
                    width: mainColumn.width
                    visible: root.showsSpeakerTranscript && !videoPage.active

                    SpeakerTranscriptView {
                        id: speakerTranscript
                        anchors.fill: parent
                        viewModel: root.viewModel.speakerTranscript
                        rerunMenu: root.viewModel.speakerTools !== null ? root.viewModel.speakerTools.rerunMenu : null
                        // Room for the floating player over the last row.
                        bottomMargin: root.viewModel.audioFileExists ? 92 : 16
                        onPlayingRowMoved: frame => root.viewModel.follow.playingRowMoved(frame)
                        Connections {
                            target: root.viewModel.follow
                            function onScrollToSpeakerChunk(chunkId: string) {
                                speakerTranscript.scrollToChunk(chunkId)
                            }
                        }
                    }
                }
                ListView {
                    id: paragraphs
                    objectName: "detailParagraphs"
                    anchors.top: markersCard.bottom
                    anchors.bottom: parent.bottom
                    visible: !root.showsSpeakerTranscript && !videoPage.active
                    x: 24
                    width: mainColumn.width - 48
                    clip: true
                    // The rows lie edge to edge, each paragraph with half
                    // its 24-point gap above and half below it in its own
                    // row, and no spacing between them: with spacing, Qt
                    // 6.4's ListView fills its cache above the view while
                    // the first row's top lies below the cache's edge, yet
                    // drops a row whose bottom lies above that edge, and a
                    // paragraph takes its final height only once its text
                    // is laid out: with the edge in a gap the list could lay
                    // itself out for ever (see the home list). The halves
                    // keep a row centred where its paragraph is; the first
                    // and the last lie past the list's ends.
                    readonly property real rowGap: 24
                    topMargin: -paragraphs.rowGap / 2
                    activeFocusOnTab: false
                    boundsBehavior: Flickable.StopAtBounds
                    // A row scrolled out waits in the pool for the next one
                    // to come in: following playback brings a new paragraph
                    // in at every step, and a row made anew cost the frame
                    // its objects and the collector their garbage.
                    reuseItems: true
                    model: root.viewModel.paragraphList
                    ScrollBar.vertical: ScrollBar {}
                    // Room for the floating player over the last paragraph.
                    // A margin rather than a footer: Qt 6.4's views cannot
                    // make a bound component of a footer.
                    bottomMargin: (root.viewModel.audioFileExists ? 92 : 0) - paragraphs.rowGap / 2
                    // Where the scroll area lies in the window, for the
                    // wheel's pause and the pill's direction.
                    function reportFrame() {
                        root.viewModel.follow.transcriptScrollFrame = paragraphs.mapToItem(
                                    null, 0, 0, paragraphs.width, paragraphs.height)
                    }
                    // The row following just centred: a row made by the
                    // scroll takes its final height only once its text is
                    // laid out, and is centred again as it stands, until the
                    // user moves the list.
                    property int centringRow: -1
                    onMovementStarted: paragraphs.centringRow = -1
                    // A wheel turn moves the list without a movement of
                    // its own: once it pauses following, a row that takes
                    // its height later no longer pulls the list back.
                    Connections {
                        target: root.viewModel
                        function onFollowChanged() {
                            if (root.viewModel.followPaused)
                                paragraphs.centringRow = -1
                        }
                    }
                    onXChanged: paragraphs.reportFrame()
                    onYChanged: paragraphs.reportFrame()
                    onWidthChanged: paragraphs.reportFrame()
                    onHeightChanged: paragraphs.reportFrame()
                    Component.onCompleted: paragraphs.reportFrame()
                    delegate: Item {
                        id: slot
                        required property transcriptParagraph paragraph
                        required property int paragraphId
                        required property string translation
                        required property int index
                        required property bool isHighlighted
                        // In the pool: out of sight, its properties those of
                        // the row it showed last, so it never stands for the
                        // playing row.
                        property bool pooled: false
                        ListView.onPooled: slot.pooled = true
                        ListView.onReused: slot.pooled = false
                        width: ListView.view.width - 12
                        height: row.height + paragraphs.rowGap
                        onYChanged: row.reportFrame()

                        Column {
                            id: row
                            readonly property transcriptParagraph paragraph: slot.paragraph
                            readonly property int paragraphId: slot.paragraphId
                            readonly property string translation: slot.translation
                            readonly property int index: slot.index
                            readonly property bool isHighlighted: slot.isHighlighted && !slot.pooled
                            objectName: "detailParagraphRow"
                            y: paragraphs.rowGap / 2
                            width: slot.width
                            spacing: 8
                            // The playing row tells where it is as the list
                            // scrolls, so that the pill points at it; only
                            // while following is paused, when the pill shows:
                            // the call and its frame are new objects on the
                            // QML heap, and following moves the row at every
                            // new paragraph.
                            function reportFrame() {
                                if (row.isHighlighted && root.viewModel.followPaused)
                                    root.viewModel.follow.playingRowMoved(row.mapToItem(null, 0, 0, row.width, row.height))
                            }
                            onIsHighlightedChanged: row.reportFrame()
                            onYChanged: row.reportFrame()
                            onHeightChanged: {
                                if (row.index === paragraphs.centringRow)
                                    paragraphs.positionViewAtIndex(row.index, ListView.Center)
                                row.reportFrame()
                            }
                            Component.onCompleted: row.reportFrame()
                            Connections {
                                target: paragraphs
                                enabled: row.isHighlighted
                                function onContentYChanged() { row.reportFrame() }
                            }
                            Connections {
                                target: root.viewModel
                                enabled: row.isHighlighted
                                function onFollowChanged() { row.reportFrame() }
                            }

                            TranscriptParagraphView {
                                id: paragraphView
                                width: row.width
                                paragraph: row.paragraph
                                isHighlighted: row.isHighlighted
                                // The playing range moves through the
                                // list's feed, not the rows' roles: a
                                // {start, end} a row takes is a new object
                                // on the QML heap at every move.
                                highlightFeed: root.viewModel.allParagraphs.highlightFeed
                                searchText: root.viewModel.searchText
                                fontSize: root.viewModel.textSize
                                lineSpacing: root.viewModel.lineSpacing
                                meetingGutterWidth: root.viewModel.allParagraphs.meetingGutterWidth
                                canEdit: root.viewModel.canEditTranscript
                                isEditing: root.viewModel.editingParagraphId === row.paragraphId
                                editBuffer: paragraphView.isEditing ? root.viewModel.editBuffer : ""
                                onTimestampTapped: root.viewModel.playFromTimestamp(row.paragraph.startTime)
                                onSegmentTapped: seconds => root.viewModel.playFromTimestamp(seconds)
                                onBeginEditRequested: root.viewModel.requestParagraphEdit(row.paragraphId)
                                onSaveEditRequested: root.viewModel.saveParagraphEdit()
                                onCancelEditRequested: root.viewModel.cancelParagraphEdit()
                                onEditBufferEdited: text => root.viewModel.editBuffer = text

                                // In edit mode a tap anywhere on another
                                // paragraph asks for its editor.
                                Item {
                                    objectName: "bulkEditTapLayer"
                                    anchors.fill: parent
                                    z: 10
                                    visible: root.viewModel.isBulkEditMode && !paragraphView.isEditing
                                    TapHandler {
                                        onTapped: root.viewModel.requestParagraphEdit(row.paragraphId)
                                    }
                                }
                            }
                            // The paragraph's translation, under a meeting
                            // paragraph's lines rather than its time column.
                            Text {
                                objectName: "detailParagraphTranslation"
                                visible: row.translation.length > 0
                                x: paragraphView.isMeetingLayout ? root.viewModel.allParagraphs.meetingGutterWidth + 14 : 0
                                width: row.width - x
                                text: row.translation
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Design.colors.secondaryText
                                font.pixelSize: root.viewModel.translationTextSize
                                lineHeightMode: Text.FixedHeight
                                lineHeight: Math.ceil(root.viewModel.translationTextSize * 1.25) + root.viewModel.lineSpacing
                            }
                        }
                    }
                }
                // The pointer over the transcript or the player shows the
                // player; the keys do not.
                HoverHandler {
                    objectName: "detailTranscriptHover"
                    onPointChanged: {
                        if (hovered && point.position.y >= header.y + header.height && root.viewModel.player)
                            root.viewModel.player.pointerHovered()
                    }
                }
                // The keys do not reveal the hidden player, but Tab reaches
                // it: this stop stands in its place in the focus chain while
                // it is out of sight and hands the focus to its controls,
                // which hold it up while they have the focus.
                Item {
                    objectName: "detailFloatingPlayerStop"
                    anchors.fill: floatingPlayer
                    visible: floatingPlayer.player !== null && root.viewModel.audioFileExists && !floatingPlayer.shown
                             && !videoPage.active
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: WaveformPlayerTexts.playerLabel
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            return
                        floatingPlayer.player.setControlFocused(true)
                        waveformPlayer.focusControls()
                    }
                }
                // The floating player over the bottom of the transcript,
                // while the note's audio is on disk; it slides in from the
                // bottom edge and fades.
                Item {
                    id: floatingPlayer
                    readonly property DetailPagePlayback player: root.viewModel.player
                    readonly property bool shown: floatingPlayer.player !== null && root.viewModel.audioFileExists
                                                  && !videoPage.active
                                                  && floatingPlayer.player.isPlayerVisible
                    objectName: "detailFloatingPlayer"
                    z: 4
                    width: Math.min(880, mainColumn.width - 32)
                    height: waveformPlayer.implicitHeight
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 14
                    opacity: floatingPlayer.shown ? 1 : 0
                    // Up at once when shown, so that the focus can enter it.
                    visible: floatingPlayer.shown || floatingPlayer.opacity > 0
                    transform: Translate {
                        y: floatingPlayer.shown ? 0 : floatingPlayer.height + 14
                        Behavior on y {
                            NumberAnimation {
                                duration: floatingPlayer.shown ? 200 : 300
                                easing.type: Easing.InOutQuad
                            }
                        }
                    }
                    Behavior on opacity {
                        NumberAnimation {
                            duration: floatingPlayer.shown ? 200 : 300
                            easing.type: Easing.InOutQuad
                        }
                    }

                    WaveformPlayerView {
                        id: waveformPlayer
                        anchors.fill: parent
                        viewModel: root.viewModel.waveformPlayer
                        audioURL: floatingPlayer.player ? floatingPlayer.player.audioURL : ""
                        duration: root.viewModel.audioDuration
                        isPlaying: root.viewModel.isPlaying
                        isPaused: root.viewModel.isAudioPaused
                        currentTime: root.viewModel.currentPlaybackTime
                        playbackSpeedLabel: floatingPlayer.player ? floatingPlayer.player.playbackSpeedLabel : ""
                        waveformSampleCount: floatingPlayer.player ? floatingPlayer.player.waveformSampleCount : 0
                        onPlayPause: floatingPlayer.player.playPause()
                        onSeek: seconds => floatingPlayer.player.seek(seconds)
                        onSkipBackward: floatingPlayer.player.skipBackward()
                        onSkipForward: floatingPlayer.player.skipForward()
                        onCycleSpeed: floatingPlayer.player.cyclePlaybackSpeed()
                        onActiveFocusChanged: {
                            if (floatingPlayer.player)
                                floatingPlayer.player.setControlFocused(waveformPlayer.activeFocus)
                        }
                    }
                }
                // The pill keeps clear of the floating player while it shows.
                Binding {
                    target: root.viewModel.follow
                    property: "isPlayerVisible"
                    value: floatingPlayer.shown
                }
                // Following: the playing paragraph in the middle of the list.
                Connections {
                    target: root.viewModel.follow
                    function onScrollToRow(row: int) {
                        paragraphs.centringRow = row
                        paragraphs.positionViewAtIndex(row, ListView.Center)
                    }
                }
                // Back to the playing paragraph (or speaker chunk) after a
                // hand scroll, over the transcript's top edge while that lies
                // above, else its bottom edge; it fades and slides in from
                // that edge.
                BackToCurrentPill {
                    id: backToCurrent
                    readonly property bool shown: root.viewModel.follow.showsBackToCurrent
                    readonly property real restingY: backToCurrent.pointsUp
                                                     ? paragraphs.y + root.viewModel.follow.pillTopPadding
                                                     : paragraphs.y + paragraphs.height - backToCurrent.height
                                                       - root.viewModel.follow.pillBottomPadding
                    property real slide: backToCurrent.shown ? 0 : (backToCurrent.pointsUp ? -16 : 16)
                    pointsUp: root.viewModel.backToCurrentPointsUp
                    anchors.horizontalCenter: paragraphs.horizontalCenter
                    y: backToCurrent.restingY + backToCurrent.slide
                    z: 4
                    opacity: backToCurrent.shown ? 1 : 0
                    visible: backToCurrent.shown || backToCurrent.opacity > 0
                    enabled: backToCurrent.shown
                    onActivated: {
                        root.viewModel.follow.scrollBackToCurrent()
                        mainColumn.forceActiveFocus(Qt.OtherFocusReason)
                    }
                    // From the pill Tab goes on to the toolbar.
                    Keys.onTabPressed: toolbar.focusFirstStop()
                    Behavior on opacity {
                        NumberAnimation {
                            duration: Design.reduceMotion ? 0 : 200
                            easing.type: Easing.OutCubic
                        }
                    }
                    Behavior on slide {
                        NumberAnimation {
                            duration: Design.reduceMotion ? 0 : 200
                            easing.type: Easing.OutCubic
                        }
                    }
                }
                // The undo of the speaker view's last edit, over the top of
                // the page's content while its few seconds last; a page
                // without the speaker part has none. A Repeater of one makes
                // it: Qt 6.4's Loader refuses the components of a file with
                // bound components.
                Item {
                    objectName: "detailSpeakerUndoSlot"
                    anchors.fill: parent
                    z: 6
                    Repeater {
                        model: root.viewModel.speakerTools !== null ? 1 : 0
                        delegate: SpeakerUndoToast {
                            modifier: root.viewModel.speakerTools.undoToast
                        }
                    }
                }
                // Over the top of the page; it fades in and out, and also
                // grows into place unless motion is reduced.
                CopiedToast {
                    id: copiedToast
                    readonly property bool shown: root.viewModel.showCopiedNotification
                    objectName: "detailCopiedNotice"
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.top: parent.top
                    anchors.topMargin: 60
                    z: 5
                    visible: copiedToast.shown || copiedToast.opacity > 0
                    opacity: copiedToast.shown ? 1 : 0
                    scale: copiedToast.shown || Design.reduceMotion ? 1 : 0.85
                    message: root.viewModel.copiedToastMessage
                    Behavior on opacity {
                        NumberAnimation {
                            duration: Design.reduceMotion ? 150 : 300
                            easing.type: Easing.OutCubic
                        }
                    }
                    Behavior on scale {
                        // A spring's settle: a little past, then back.
                        NumberAnimation {
                            duration: 300
                            easing.type: Easing.OutBack
                            easing.overshoot: 1.2
                        }
                    }
                }
            }
        }

        // The assistant's panel stands here while it is open.
        AIChatPanelSlot {
            id: chatSlot
            host: root.viewModel.aiChat
            Layout.preferredWidth: chatSlot.implicitWidth
            Layout.fillHeight: true
        }
    }

    // The player's follow mode hears the wheel anywhere in the window while
    // the page shows.
    WindowWheelMonitor {
        window: root.Window.window
        onWheelMoved: (deltaY, position) => root.viewModel.scrollWheelMoved(
                          deltaY, position, paragraphs.mapToItem(null, 0, 0, paragraphs.width, paragraphs.height))
    }

    Connections {
        target: root.viewModel
        function onPageChanged() {
            if (root.viewModel.isViewFocused && !mainColumn.activeFocus)
                mainColumn.forceActiveFocus(Qt.OtherFocusReason)
        }
    }

    // Ctrl+F searches wherever the keyboard is on the page, in a field or an
    // editor too: a shortcut, which comes before the focused item's keys.
    Shortcut {
        sequence: "Ctrl+F"
        onActivated: root.viewModel.findInTranscript()
    }

    // The speaker button's label has room for its phrase by the page's width.
    Binding {
        target: root.viewModel.speakerTools
        property: "pageWidth"
        value: root.width
        when: root.viewModel.speakerTools !== null
    }
    DetailSpeakerPopover {
        viewModel: root.viewModel
        anchorButton: toolbar.speakerButton
    }

    // The translation target picker hangs under the more-actions button
    // while the page asks which language a first translation goes to.
    MurmurPopup {
        id: targetPicker
        objectName: "detailTranslationTargetPopup"
        parent: toolbar.moreActionsButton
        x: toolbar.moreActionsButton.width - targetPicker.width
        y: toolbar.moreActionsButton.height + 4
        padding: 0
        focus: true
        visible: root.viewModel.asksTranslationTarget
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onClosed: root.viewModel.dismissTranslationTargetPicker()
        background: Rectangle {
            radius: 10
            antialiasing: true
            color: Design.colors.appBackground
            border.width: 1
            border.color: Design.colors.subtleBorder
        }
        contentItem: TranslationTargetLanguagePicker {
            focus: true
            drawsBackground: false
            heading: root.viewModel.translationTargetHeading
            languages: targetPicker.visible ? root.viewModel.translationTargets() : []
            onPicked: code => root.viewModel.pickTranslationTarget(code)
            onDismissed: targetPicker.close()
        }
    }
}
