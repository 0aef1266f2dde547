import QtQuick
import Murmurscribe.Ui

// The inline editor over two buffers of the host's.
Item {
    id: host
    width: 360
    height: 300
    property string titleBuffer: "Title"
    property string bodyBuffer: "Body"

    NoteCardInlineEditor {
        objectName: "inlineEditor"
        width: host.width
        titlePlaceholder: "Title"
        titleText: host.titleBuffer
        bodyText: host.bodyBuffer
        onTitleTextChanged: host.titleBuffer = titleText
        onBodyTextChanged: host.bodyBuffer = bodyText
    }
}
