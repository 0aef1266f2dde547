pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// A paragraph's edit buttons: save before cancel while it is edited;
// otherwise the pencil, which fades in and out with `showsPencil`.
Row {
    id: root
    property bool isEditing: false
    property bool showsPencil: false
    property string saveText
    property string cancelText
    property string editText
    signal saveRequested()
    signal cancelRequested()
    signal editRequested()

    spacing: 12

    ParagraphIconButton {
        objectName: "paragraphSaveButton"
        visible: root.isEditing
        symbol: "checkmark"
        symbolSize: 13
        symbolWeight: Font.DemiBold
        symbolColor: Design.colors.primaryText
        help: root.saveText
        onClicked: root.saveRequested()
    }
    ParagraphIconButton {
        objectName: "paragraphCancelButton"
        visible: root.isEditing
        symbol: "xmark"
        symbolSize: 13
        symbolWeight: Font.DemiBold
        symbolColor: Design.colors.secondaryText
        help: root.cancelText
        onClicked: root.cancelRequested()
    }
    ParagraphIconButton {
        id: pencil
        objectName: "paragraphEditButton"
        visible: pencil.opacity > 0
        opacity: root.showsPencil ? 1 : 0
        enabled: root.showsPencil
        symbol: "pencil"
        symbolSize: 12
        symbolColor: Design.colors.secondaryText
        help: root.editText
        onClicked: root.editRequested()
        Behavior on opacity {
            NumberAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }
}
