pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The text of a plain paragraph drawn from its timed segments: one
// selectable text whose words play from their segment's start when
// clicked, with the search matches marked and the playing segments banded.
// A paragraph without segments shows its text alone: no marks, no band, no
// links and no selection.
TranscriptTextView {
    id: root
    required property transcriptParagraph paragraph
    property bool isHighlighted: false
    // The playing text in the paragraph's characters; empty when none.
    property int highlightStart: 0
    property int highlightEnd: 0
    property string searchText
    signal segmentTapped(real seconds)

    objectName: "segmentTextView"
    activeFocusOnPress: false
    activeFocusOnTab: false
    selectByMouse: root.paragraph.hasSegments
    transcript: root.paragraph.hasSegments ? composition.text : root.paragraph.text
    links: composition.links
    searchMarks: composition.searchMarks
    playbackStart: composition.bandStart
    playbackEnd: composition.bandEnd
    onLinkClicked: address => composition.openSegmentLink(address)
    Accessible.ignored: true

    // The pointer's shape over the text: the pointing hand on a segment's
    // words, the I-beam elsewhere. Qt 6.4 applies a HoverHandler's changed
    // cursorShape only once the pointer enters another item, so the shape
    // of the kit's handler stays whatever it was where the pointer came in;
    // an item's own cursor (a MouseArea's) is applied at once. It takes no
    // button: presses, drags and link clicks stay the text's.
    MouseArea {
        id: linkPointer
        objectName: "segmentLinkPointer"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        cursorShape: linkPointer.containsMouse
                     && root.linkAtPoint(Qt.point(linkPointer.mouseX, linkPointer.mouseY)).length > 0
                     ? Qt.PointingHandCursor
                     : (root.selectByMouse ? Qt.IBeamCursor : Qt.ArrowCursor)
    }

    TranscriptSegmentComposition {
        id: composition
        paragraph: root.paragraph
        isHighlighted: root.isHighlighted
        highlightStart: root.highlightStart
        highlightEnd: root.highlightEnd
        searchText: root.searchText
        onSegmentTapped: seconds => root.segmentTapped(seconds)
    }
}
