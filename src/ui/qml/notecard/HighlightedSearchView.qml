pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A note's text with every match of the search text on a tinted background,
// once the search has at least two characters. Always plain text: nothing
// in a note is read as markup.
Item {
    id: root
    property string text
    property string searchText
    property alias font: edit.font
    readonly property alias lineCount: edit.lineCount
    readonly property alias contentHeight: edit.contentHeight

    implicitWidth: edit.implicitWidth
    implicitHeight: edit.implicitHeight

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

        HighlightedSearchViewDocument {
            textDocument: edit.textDocument
            text: root.text
            searchText: root.searchText
            dark: Design.dark
        }
    }
}
