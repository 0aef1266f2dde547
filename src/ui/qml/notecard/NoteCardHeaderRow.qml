pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The card's header: the note's time with the card's buttons (the toolbar
// row and Retry), or the working header with its stop button.
Item {
    id: header
    property NoteCardViewModel card: null
    property string timestamp
    // The card's text area kind: the live text has a stop button of its own.
    property int area: NoteCardViewModel.Ready
    property bool takesTab: false
    readonly property bool menuOpen: buttonRow.item !== null && (buttonRow.item as NoteCardToolbarRow).menuOpen
    // The toolbar row came: the keyboard may be waiting to go onto it.
    signal buttonRowLoaded()

    implicitHeight: 28 + 12
    Row {
        id: workingHeader
        visible: header.card !== null && header.card.workingHeader
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ComponentHost {
            fillsHost: false
            active: workingHeader.visible && header.card.canStop
                    && header.area !== NoteCardViewModel.LivePreview
            component: Component {
                StopTranscriptionButton {
                    objectName: "cardStopButton"
                    takesTab: header.takesTab
                    onAction: header.card.stop()
                }
            }
        }
    }
    Text {
        id: timestampText
        objectName: "cardTimestamp"
        visible: header.card === null || !header.card.workingHeader
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        text: header.timestamp
        color: Design.colors.secondaryText
        opacity: 0.65
        font.pixelSize: 12
    }
    Row {
        id: trailing
        visible: timestampText.visible
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        // Made only while shown: most cards never need them, and
        // a card is made whenever the list shows another note.
        ComponentHost {
            id: buttonRow
            fillsHost: false
            onLoaded: header.buttonRowLoaded()
            active: trailing.visible && header.card !== null && header.card.showsButtonRow
            component: Component {
                NoteCardToolbarRow {
                    card: header.card
                    takesTab: header.takesTab
                }
            }
        }
        ComponentHost {
            fillsHost: false
            active: trailing.visible && header.card !== null && header.card.canRetry
            component: Component {
                ActionIconButton {
                    objectName: "cardRetryButton"
                    icon: "arrow.clockwise"
                    help: header.card ? header.card.retryHelp : ""
                    isDisabled: header.card !== null && header.card.retryDisabled
                    takesTab: header.takesTab
                    onAction: header.card.retry()
                }
            }
        }
    }
}
