pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// One entry of the model popover: the checkmark slot (or the entry's own
// symbol), the title and, for a model, its benchmark figure for the
// comparison language, with the note of a model not installed under the
// title. The selected entry sits on the selection fill; an entry that cannot
// be chosen now is faded and takes no clicks.
T.AbstractButton {
    id: root
    property string title
    property bool isSelected: false
    property bool isEnabled: true
    // Empty: a model entry, whose slot shows the checkmark when selected.
    property string ownSymbol
    property string cellText
    property int cellStyle: SidebarModelEntryListModel.Empty
    property string cellTooltip
    // Why the model cannot be chosen ("Not installed"); empty: no note.
    property string note

    objectName: "sidebarModelEntry"
    enabled: root.isEnabled
    focusPolicy: Qt.StrongFocus
    opacity: root.isEnabled ? 1 : 0.62
    leftPadding: 9
    rightPadding: 9
    topPadding: 7
    bottomPadding: 7
    implicitWidth: root.leftPadding + content.implicitWidth + root.rightPadding
    implicitHeight: root.topPadding + content.implicitHeight + (noteLabel.visible ? noteLabel.implicitHeight : 0)
                    + root.bottomPadding
    text: root.title
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.description: root.note.length > 0 && root.cellText.length > 0 ? root.note + ", " + root.cellText
                                                                             : root.note + root.cellText
    Accessible.checkable: root.ownSymbol.length === 0
    Accessible.checked: root.isSelected
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    background: Rectangle {
        radius: 6
        antialiasing: true
        color: root.isSelected ? Design.colors.sidebarSelected : "transparent"
    }

    Item {
        x: root.leftPadding
        y: root.topPadding
        width: root.availableWidth
        height: root.availableHeight
        Row {
            id: content
            width: parent.width
            spacing: 8
            MurmurSymbol {
                objectName: "sidebarModelEntrySymbol"
                width: 12
                anchors.verticalCenter: parent.verticalCenter
                name: root.ownSymbol.length > 0 ? root.ownSymbol : "checkmark"
                size: 10
                font.weight: Font.DemiBold
                color: Design.colors.primaryText
                opacity: root.ownSymbol.length > 0 || root.isSelected ? 1 : 0
            }
            Text {
                id: titleLabel
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, content.width - 12 - content.spacing * 2 - 8 - cell.implicitWidth)
                text: root.title
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Design.colors.primaryText
                maximumLineCount: 1
                elide: Text.ElideRight
                Accessible.ignored: true
            }
            Item {
                width: Math.max(8, content.width - 12 - titleLabel.width - cell.implicitWidth - content.spacing * 3)
                height: 1
            }
            Text {
                id: cell
                objectName: "sidebarModelEntryCell"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.cellStyle !== SidebarModelEntryListModel.Empty
                text: root.cellText
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Medium
                font.family: "monospace"
                color: root.cellStyle === SidebarModelEntryListModel.Best ? Design.colors.accent
                                                                                 : Design.colors.secondaryText
                opacity: root.cellStyle === SidebarModelEntryListModel.Note ? 0.65 : 1
                Accessible.ignored: true
                HoverHandler {
                    id: cellHover
                }
                Basic.ToolTip.visible: cellHover.hovered && root.cellTooltip.length > 0
                                       && (root.cellStyle === SidebarModelEntryListModel.Figure
                                           || root.cellStyle === SidebarModelEntryListModel.Best)
                Basic.ToolTip.text: root.cellTooltip
            }
        }
    }

    Text {
        id: noteLabel
        objectName: "sidebarModelEntryNote"
        // Under the title, past the checkmark slot.
        x: root.leftPadding + 12 + content.spacing
        y: root.topPadding + content.implicitHeight
        width: root.availableWidth - 12 - content.spacing
        visible: root.note.length > 0
        text: root.note
        textFormat: Text.PlainText
        font.pixelSize: 10
        color: Design.colors.secondaryText
        maximumLineCount: 1
        elide: Text.ElideRight
        Accessible.ignored: true
    }

    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.visualFocus
    }
}
