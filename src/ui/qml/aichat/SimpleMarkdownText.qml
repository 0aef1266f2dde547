pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui
import Murmurscribe.ViewModels

// A reply of the language model, rendered from its light Markdown: one
// block of text the user can select and copy across paragraphs, wrapped to
// the view's width and as tall as its text. Markup in a reply stays text;
// a link opens in the browser on a click, or on Return or Enter once Tab
// reached it, never otherwise. Each link is a link for the screen reader
// too, and its Press action opens it.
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
    function openLink(link: string) {
        if (root.linkOpener)
            root.linkOpener.open(link)
    }

    SimpleMarkdownTextDocument {
        id: document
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
        onLinkActivated: link => root.openLink(link)

        HoverHandler {
            cursorShape: edit.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor
        }
    }

    // The TextEdit's links take no keyboard focus of their own: one item
    // over each link's characters does, on its first line where the link
    // wraps. It takes no pointer events, so clicks and selections reach the
    // text below.
    Repeater {
        model: document.links
        delegate: Item {
            id: link
            required property var modelData
            readonly property int start: link.modelData.start
            readonly property int end: link.modelData.end
            readonly property string href: link.modelData.href
            // Laid out again with the text and its width.
            readonly property rect first: edit.length >= 0 && edit.width > 0 && edit.contentHeight >= 0
                                          ? edit.positionToRectangle(link.start) : Qt.rect(0, 0, 0, 0)
            readonly property rect last: edit.length >= 0 && edit.width > 0 && edit.contentHeight >= 0
                                         ? edit.positionToRectangle(link.end) : Qt.rect(0, 0, 0, 0)
            readonly property bool oneLine: Math.abs(link.first.y - link.last.y) < 1
            objectName: "simpleMarkdownLink"
            x: edit.x + link.first.x
            y: edit.y + link.first.y
            width: Math.max(1, (link.oneLine ? link.last.x : edit.width) - link.first.x)
            height: link.first.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Link
            Accessible.name: link.modelData.text
            Accessible.description: link.href
            Accessible.focusable: true
            Accessible.focused: link.activeFocus
            Accessible.onPressAction: root.openLink(link.href)
            Keys.onReturnPressed: root.openLink(link.href)
            Keys.onEnterPressed: root.openLink(link.href)
            FocusRing {
                target: link
                cornerRadius: 2
                visible: link.activeFocus
            }
        }
    }
}
