pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The page's transcript search while it is open: the query field, which
// applies as it is typed, and the close button, which clears the query and
// gives the keyboard back to the page.
Row {
    id: root
    required property DetailedTranscriptionViewModel viewModel
    objectName: "detailSearchRow"
    spacing: 6

    function focusField() {
        field.forceActiveFocus(Qt.OtherFocusReason)
    }

    TextField {
        id: field
        objectName: "detailSearchField"
        anchors.verticalCenter: parent.verticalCenter
        width: 150 + leftPadding + rightPadding
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        placeholderText: root.viewModel.searchPlaceholder
        placeholderTextColor: Design.colors.tertiaryText
        text: root.viewModel.searchText
        onTextEdited: root.viewModel.searchText = field.text
        color: Design.colors.primaryText
        font.pixelSize: 14
        font.weight: Font.Medium
        selectByMouse: true
        Accessible.name: root.viewModel.searchPlaceholder
        Keys.onEscapePressed: root.viewModel.closeSearch()
        background: Rectangle {
            radius: 10
            antialiasing: true
            color: Design.colors.cardBackground
            border.width: 1
            border.color: field.activeFocus ? Design.colors.primaryText
                                            : Design.colors.withOpacity(Design.colors.secondaryText, 0.16)
        }
    }
    ActionIconButton {
        objectName: "detailCloseSearch"
        anchors.verticalCenter: parent.verticalCenter
        icon: "xmark.circle.fill"
        help: root.viewModel.closeSearchLabel
        onAction: root.viewModel.closeSearch()
    }
}
