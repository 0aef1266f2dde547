pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A storage row's folder button: the folder symbol, tertiary until the
// pointer is over it. The menu key and Shift+F10 ask for the row's menu.
ParagraphIconButton {
    id: root
    signal menuRequested()

    objectName: "storageFolderButton"
    symbol: "folder"
    symbolSize: 12
    symbolColor: root.hovered ? Design.colors.primaryText : Design.colors.tertiaryText
    Keys.onPressed: event => {
        const opens = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (!opens)
            return
        root.menuRequested()
        event.accepted = true
    }
}
