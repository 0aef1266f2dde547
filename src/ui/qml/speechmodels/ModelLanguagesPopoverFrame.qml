pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// What both languages popovers show: the heading, the search field (which
// takes the keyboard), the column header, the table built as it scrolls
// and, below it, the footer the popover gives.
FocusScope {
    id: root
    required property ModelLanguagesPopoverViewModel viewModel
    // Below the table, at its full height.
    default property alias footer: footerColumn.data
    // Spacing of the footer's lines.
    property real footerSpacing: 3

    Accessible.role: Accessible.Dialog
    Accessible.name: root.viewModel.title

    Column {
        id: top
        x: 16
        y: 16
        width: root.width - 32
        spacing: 10
        Text {
            objectName: "modelLanguagesHeading"
            width: parent.width
            text: root.viewModel.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Design.colors.primaryText
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: root.viewModel.title
        }
        MurmurField {
            id: field
            objectName: "modelLanguagesSearchField"
            width: parent.width
            fieldHeight: 26
            focus: true
            font.pixelSize: 13
            text: root.viewModel.searchText
            placeholderText: root.viewModel.searchPlaceholder
            onTextEdited: root.viewModel.searchText = field.text
            Accessible.name: root.viewModel.searchPlaceholder
        }
        Item {
            objectName: "modelLanguagesColumnHeader"
            width: parent.width
            height: languageColumn.implicitHeight
            Text {
                id: languageColumn
                text: root.viewModel.languageColumn
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Design.colors.secondaryText
            }
            Text {
                anchors.right: parent.right
                text: root.viewModel.figureColumn
                font.pixelSize: 10
                font.weight: Font.DemiBold
                color: Design.colors.secondaryText
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Design.colors.divider
        }
    }

    ListView {
        id: table
        objectName: "modelLanguagesTable"
        x: 16
        anchors.top: top.bottom
        anchors.topMargin: 0
        anchors.bottom: footerColumn.top
        anchors.bottomMargin: 10
        width: root.width - 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: root.viewModel.rows
        ScrollBar.vertical: ScrollBar {
            policy: table.contentHeight > table.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        delegate: ModelLanguageRowView {
            width: table.width
        }
    }

    Column {
        id: footerColumn
        objectName: "modelLanguagesFooter"
        x: 16
        width: root.width - 32
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: root.footerSpacing
    }
}
