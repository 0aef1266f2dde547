pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A transcript, read-only, with the playing sentence marked: a rounded band
// behind each of its lines in the light look, the accent colour on its words
// in the dark one; search matches marked behind their characters. The text
// is always plain text.
TextEdit {
    id: root
    property string transcript
    // The playing range in user-perceived characters, [playbackStart,
    // playbackEnd); an empty range marks nothing.
    property int playbackStart: 0
    property int playbackEnd: 0
    // The same range as one value, {start, end}, in place of the two: a
    // band whose two ends move together then lays the text out once, not
    // once per end.
    property var playbackRange: null
    // A PlaybackRangeFeed in place of both while set: a band moved in C++
    // reaches the document without a new value at every move.
    property QtObject playbackRangeFeed: null
    property real lineGap: 7
    // Band pieces made, empty, with the view (a text that often begins to
    // play then makes no item as it does).
    property int reservedBandPieces: 0
    // Links over the text, {start, end, address} in user-perceived
    // characters; a click on one sends its address.
    property var links: []
    // Search matches to mark, {start, end} in user-perceived characters.
    property var searchMarks: []
    // The selected match, {start, end} as above, in a shade of its own
    // (the ordinary mark's while unset).
    property var currentSearchMarks: []
    property color currentSearchMarkColor: "transparent"
    // The matched characters' colour, over the band's too; unset (transparent),
    // they keep theirs.
    property color searchMarkTextColor: "transparent"
    signal linkClicked(string address)

    readOnly: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Design.colors.messageText

    // Handed the document only once the TextEdit has completed: an object
    // declared inside it completes first, and a document filled then is laid
    // out again as the TextEdit completes and once more at its width. Filled
    // here, it is laid out once, at the TextEdit's width.
    Component.onCompleted: transcriptDocument.textDocument = root.textDocument

    TranscriptTextDocument {
        id: transcriptDocument
        text: root.transcript
        playbackRange: root.playbackRange ?? ({start: root.playbackStart, end: root.playbackEnd})
        playbackRangeFeed: root.playbackRangeFeed
        lineGap: root.lineGap
        textColor: root.color
        dark: Design.dark
        links: root.links
        searchMarks: root.searchMarks
        currentSearchMarks: root.currentSearchMarks
        currentSearchMarkColor: root.currentSearchMarkColor
        searchMarkTextColor: root.searchMarkTextColor
    }

    // The address of the link under a point of the view; empty for none.
    function linkAtPoint(point: point): string {
        return transcriptDocument.linkAt(Qt.point(point.x - root.leftPadding, point.y - root.topPadding))
    }

    // The pointing hand over a link, the I-beam over text that selects, the
    // arrow over text that does not. Qt 6.4 applies a HoverHandler's changed
    // cursorShape only once the pointer enters another item, so its shape
    // would stay whatever it was where the pointer came in; an item's own
    // cursor (a MouseArea's) is applied at once. It takes no button:
    // presses, drags and link clicks stay the text's.
    MouseArea {
        id: linkPointer
        objectName: "transcriptLinkPointer"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        hoverEnabled: true
        cursorShape: linkPointer.containsMouse
                     && root.linkAtPoint(Qt.point(linkPointer.mouseX, linkPointer.mouseY)).length > 0
                     ? Qt.PointingHandCursor
                     : (root.selectByMouse ? Qt.IBeamCursor : Qt.ArrowCursor)
    }

    // A link is pressed and released on, as a link of the text itself is;
    // a drag that selects text is no click.
    TapHandler {
        onTapped: function(eventPoint, button) {
            const address = root.linkAtPoint(eventPoint.position)
            if (address.length > 0 && address === root.linkAtPoint(eventPoint.pressPosition))
                root.linkClicked(address)
        }
    }

    PlaybackBandRenderer {
        id: bandRenderer
        textDocument: root.textDocument
        band: Design.colors.playbackBandFill
        lineGap: root.lineGap
        reservedPieces: root.reservedBandPieces
    }

    // Under the text: children of the TextEdit with a negative z draw
    // before its glyphs.
    Repeater {
        model: bandRenderer.pieces
        delegate: Rectangle {
            required property real pieceX
            required property real pieceY
            required property real pieceWidth
            required property real pieceHeight
            objectName: "playbackBand"
            // A row the band has left stays, empty, for its next lines.
            visible: pieceWidth > 0
            z: -1
            x: pieceX + root.leftPadding
            y: pieceY + root.topPadding
            width: pieceWidth
            height: pieceHeight
            radius: bandRenderer.cornerRadius
            color: bandRenderer.band
            antialiasing: true
        }
    }
}
