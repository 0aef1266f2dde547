import QtQuick
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// One paragraph view with room around it, counting what it asks of the
// page.
Item {
    id: host
    required property transcriptParagraph paragraph
    property bool canEdit: false
    property bool isEditing: false
    property string editBuffer
    property bool isHighlighted: false
    property int highlightStart: 0
    property int highlightEnd: 0
    property string searchText
    property int timestampTaps: 0
    property var segmentTaps: []
    property int beginEdits: 0
    property int saves: 0
    property int cancels: 0
    width: 560
    height: 420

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
        highlightStart: host.highlightStart
        highlightEnd: host.highlightEnd
        searchText: host.searchText
        onTimestampTapped: host.timestampTaps += 1
        onSegmentTapped: seconds => host.segmentTaps = host.segmentTaps.concat([seconds])
        onBeginEditRequested: host.beginEdits += 1
        onSaveEditRequested: host.saves += 1
        onCancelEditRequested: host.cancels += 1
        onEditBufferEdited: text => host.editBuffer = text
    }
}
