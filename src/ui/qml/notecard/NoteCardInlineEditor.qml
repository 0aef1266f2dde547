pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design

// The card's inline edit: a borderless title field over the auto-sizing
// text editor. Both texts belong to the caller: each follows every
// keystroke (`titleText`, `bodyText`), so a caller binds them to its buffers
// and writes back on their change signals. Tab goes from the title to the
// text. Return in the title does nothing of its own.
Item {
    id: root
    property alias titleText: titleField.text
    property alias bodyText: bodyEditor.text
    property string titlePlaceholder

    // The keys go to the title from now on (the text is never focused of
    // its own accord).
    function focusTitle() {
        titleField.forceActiveFocus(Qt.OtherFocusReason)
    }

    implicitWidth: Math.max(titleField.implicitWidth, bodyEditor.implicitWidth) + 16
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 4

        Item {
            width: column.width
            implicitHeight: titleField.implicitHeight + 6
            Basic.TextField {
                id: titleField
                objectName: "inlineEditTitleField"
                x: 8
                y: 6
                width: parent.width - 16
                leftPadding: 0
                rightPadding: 0
                topPadding: 0
                bottomPadding: 0
                placeholderText: root.titlePlaceholder
                placeholderTextColor: Design.colors.tertiaryText
                font.pixelSize: 20
                font.weight: Font.DemiBold
                color: Design.colors.messageText
                selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
                selectedTextColor: Design.colors.messageText
                selectByMouse: true
                background: null
                Accessible.name: root.titlePlaceholder
            }
        }
        Item {
            width: column.width
            implicitHeight: bodyEditor.implicitHeight + 12
            AutoSizingTextEditor {
                id: bodyEditor
                objectName: "inlineEditBodyEditor"
                x: 8
                y: 6
                width: parent.width - 16
                fontSize: 16
                lineSpacing: 7
                autoFocus: false
            }
        }
    }
}
