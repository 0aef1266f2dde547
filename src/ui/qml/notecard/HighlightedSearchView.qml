pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A note's text with every match of the search text on a tinted background,
// once the search has at least two characters. Always plain text: nothing
// in a note is read as markup. Spaced as the card's transcript is, so the
// text keeps its place and size as a search begins and ends.
Item {
    id: root
    property string text
    property string searchText
    property alias font: edit.font
    // Pixels between lines, as the transcript's own view puts them.
    property real lineGap: 7
    // The lines shown, for a view cut after them; 0 shows every line. The
    // view then holds and marks only the text those lines and one more need,
    // and its line count is that text's.
    property int lineLimit: 0
    readonly property alias lineCount: edit.lineCount
    readonly property alias contentHeight: edit.contentHeight

    // No implicit width: a TextEdit asked for one lays its whole document out
    // again without wrapping, and once more at its width, after every change.
    implicitHeight: edit.implicitHeight

    // Declared before the TextEdit, so that it completes after it: filled
    // then, the document is laid out once, at the TextEdit's width, rather
    // than again when the TextEdit completes.
    HighlightedSearchViewDocument {
        textDocument: edit.textDocument
        text: root.text
        searchText: root.searchText
        dark: Design.dark
        lineGap: root.lineGap
        lineLimit: root.lineLimit
        laidOutLines: edit.lineCount
        lineWidth: edit.width - edit.leftPadding - edit.rightPadding
        font: edit.font
    }

    TextEdit {
        id: edit
        objectName: "highlightedSearchText"
        width: root.width
        readOnly: true
        selectByMouse: false
        activeFocusOnPress: false
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        color: Design.colors.messageText
    }
}
