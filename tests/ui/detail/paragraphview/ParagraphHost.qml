import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// One paragraph view with room around it on the page's background, counting
// what it asks of the page; the copied toast shows over it on request.
Item {
    id: host
    required property transcriptParagraph paragraph
    property bool canEdit: false
    property bool isEditing: false
    property string editBuffer
    property bool isHighlighted: false
    property var highlightRange: null
    property string searchText
    property real fontSize: 16
    property real lineSpacing: 7
    property real meetingGutterWidth: 44
    property string toastMessage
    property int timestampTaps: 0
    property var segmentTaps: []
    property int beginEdits: 0
    property int saves: 0
    property int cancels: 0
    width: 560
    height: 420

    Rectangle {
        anchors.fill: parent
        color: Design.colors.appBackground
    }

    TranscriptParagraphView {
        objectName: "paragraph"
        x: 20
        y: 20
        width: 480
        paragraph: host.paragraph
        canEdit: host.canEdit
        isEditing: host.isEditing
        editBuffer: host.editBuffer
        isHighlighted: host.isHighlighted
        highlightRange: host.highlightRange
        searchText: host.searchText
        fontSize: host.fontSize
        lineSpacing: host.lineSpacing
        meetingGutterWidth: host.meetingGutterWidth
        onTimestampTapped: host.timestampTaps += 1
        onSegmentTapped: seconds => host.segmentTaps = host.segmentTaps.concat([seconds])
        onBeginEditRequested: host.beginEdits += 1
        onSaveEditRequested: host.saves += 1
        onCancelEditRequested: host.cancels += 1
        onEditBufferEdited: text => host.editBuffer = text
    }

    CopiedToast {
        objectName: "copiedToast"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        visible: host.toastMessage.length > 0
        message: host.toastMessage
    }
}
