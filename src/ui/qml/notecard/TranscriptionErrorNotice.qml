pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Shown in place of a working placeholder that nothing works on any more:
// the interruption's title and, when there is one, the notice left by a
// retry.
Item {
    id: root
    property string title
    property string notice

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        x: 10
        y: 10
        width: root.width - 20
        spacing: 4
        Text {
            objectName: "transcriptionErrorTitle"
            width: column.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Design.colors.secondaryText
        }
        Text {
            objectName: "transcriptionErrorNotice"
            width: column.width
            visible: root.notice.length > 0
            text: root.notice
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            color: Design.colors.secondaryText
        }
    }
}
