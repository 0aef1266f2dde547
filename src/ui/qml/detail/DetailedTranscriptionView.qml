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
                // The note's timed paragraphs, 24 points apart, as the search
                // lets them through; each row is made as it comes into view.
                // The speaker view takes the list's place while it shows.
                Item {
                    objectName: "detailSpeakerViewSlot"
                    anchors.top: markersCard.bottom
                    anchors.bottom: parent.bottom
                    width: mainColumn.width
                    visible: root.showsSpeakerTranscript
                }
                ListView {
                    id: paragraphs
                    objectName: "detailParagraphs"
                    anchors.top: markersCard.bottom
                    anchors.bottom: parent.bottom
                    visible: !root.showsSpeakerTranscript
                    x: 24
                    width: mainColumn.width - 48
                    clip: true
                    spacing: 24
                    activeFocusOnTab: false
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.viewModel.paragraphList
                    ScrollBar.vertical: ScrollBar {}
                    // Room for the floating player over the last paragraph.
                    // A margin rather than a footer: Qt 6.4's views cannot
                    // make a bound component of a footer.
                    bottomMargin: root.viewModel.audioFileExists ? 92 : 0
                    delegate: Column {
                        id: row
                        required property transcriptParagraph paragraph
                        required property int paragraphId
                        required property string translation
                        objectName: "detailParagraphRow"
                        width: ListView.view.width - 12
                        spacing: 8

                        TranscriptParagraphView {
                            id: paragraphView
                            width: row.width
                            paragraph: row.paragraph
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
        Item {
            objectName: "detailChatSlot"
            visible: root.viewModel.showAIPanel
            Layout.preferredWidth: root.viewModel.showAIPanel ? root.viewModel.chatPanelWidth : 0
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

    // The translation target picker hangs under the more-actions button
    // while the page asks which language a first translation goes to.
    Popup {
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
