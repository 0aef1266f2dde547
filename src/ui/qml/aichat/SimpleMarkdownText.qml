pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// A reply of the language model, rendered from its light Markdown: one
// block of text the user can select and copy across paragraphs, wrapped to
// the view's width and as tall as its text. Markup in a reply stays text;
// a link opens in the browser on a click, never otherwise.
Item {
    id: root
    property string markdown
    property color textColor: Design.colors.primaryText
    property real fontPointSize: 13
    // Opens the clicked links; without one a click opens nothing.
    property MarkdownLinkOpener linkOpener: null
    readonly property alias hoveredLink: edit.hoveredLink

    implicitHeight: edit.implicitHeight

    // Declared before the TextEdit, so that it completes after it and lays
    // the document out once, at the TextEdit's width.
    SimpleMarkdownTextDocument {
        textDocument: edit.textDocument
        markdown: root.markdown
        fontPointSize: root.fontPointSize
        linkColor: Design.colors.accent
    }

    TextEdit {
        id: edit
        objectName: "simpleMarkdownText"
        width: root.width
        readOnly: true
        selectByMouse: true
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        horizontalAlignment: TextEdit.AlignLeft
        color: root.textColor
        selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
        selectedTextColor: root.textColor
        // The design's points, drawn as pixels like the texts around it.
        font.pixelSize: Math.max(1, Math.round(root.fontPointSize))
        onLinkActivated: link => {
            if (root.linkOpener)
                root.linkOpener.open(link);
        }

        HoverHandler {
            cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }
}
