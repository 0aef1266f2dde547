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
    // {start, end}, or null when nothing plays.
    property var highlightRange: null
    // The page's PlaybackRangeFeed of the same, in place of highlightRange
    // when set.
    property PlaybackRangeFeed highlightFeed: null
    property string searchText
    signal segmentTapped(real seconds)

    objectName: "segmentTextView"
    activeFocusOnPress: false
    activeFocusOnTab: false
    selectByMouse: root.paragraph.hasSegments
    transcript: root.paragraph.hasSegments ? composition.text : root.paragraph.text
    links: composition.links
    searchMarks: composition.searchMarks
    playbackRangeFeed: composition.bandFeed
    // Following playback bands each paragraph in turn, and each segment
    // after the first, at a tick; a segment often runs over a line break.
    // Its two pieces are made with the row: one made at a tick was the
    // allocation that set off the QML collector inside that tick.
    reservedBandPieces: 2
    onLinkClicked: address => composition.openSegmentLink(address)
    Accessible.ignored: true

    TranscriptSegmentComposition {
        id: composition
        paragraph: root.paragraph
        isHighlighted: root.isHighlighted
        highlightRange: root.highlightRange
        highlightFeed: root.highlightFeed
        searchText: root.searchText
        onSegmentTapped: seconds => root.segmentTapped(seconds)
    }
}
