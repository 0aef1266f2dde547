pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The search of the home page: a magnifying-glass button that gives way to
// the search field, its result count and its close button.
Item {
    id: root
    required property MainWindowViewModel viewModel
    objectName: "homeSearch"
    implicitWidth: root.viewModel.isSearching ? bar.implicitWidth : toggle.implicitWidth
    implicitHeight: root.viewModel.isSearching ? bar.implicitHeight : toggle.implicitHeight

    // Opening the search puts the keyboard in its field.
    function focusField() {
        field.forceActiveFocus(Qt.OtherFocusReason)
    }

    PressButton {
        id: toggle
        objectName: "searchToggle"
        visible: !root.viewModel.isSearching
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        padding: 8
        pressedScale: 0.94
        Accessible.name: root.viewModel.searchButtonText
        ToolTip.visible: toggle.hovered
        ToolTip.text: root.viewModel.searchButtonText
        contentItem: MurmurSymbol {
            name: "magnifyingglass"
            size: 16
            color: Design.colors.secondaryText
        }
        onClicked: {
            root.viewModel.openSearch()
            root.focusField()
        }
    }

    Rectangle {
        id: bar
        objectName: "searchBar"
        visible: root.viewModel.isSearching
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: content.implicitWidth + 24
        implicitHeight: content.implicitHeight + 16
        radius: 10
        antialiasing: true
        color: Design.colors.cardBackground
        border.width: 1
        border.color: Design.colors.subtleBorder
        // The field draws no frame of its own; the bar shows where the keyboard is.
        FocusRing {
            target: bar
            cornerRadius: 10
            visible: field.activeFocus
        }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "magnifyingglass"
                size: 13
                color: Design.colors.secondaryText
            }
            TextField {
                id: field
                objectName: "searchField"
                anchors.verticalCenter: parent.verticalCenter
                width: 180
                padding: 0
                background: Item {}
                placeholderText: root.viewModel.searchPlaceholder
                placeholderTextColor: Design.colors.tertiaryText
                color: Design.colors.primaryText
                font.pixelSize: 14
                font.weight: Font.Medium
                text: root.viewModel.searchText
                onTextEdited: root.viewModel.searchText = field.text
                Keys.onEscapePressed: root.viewModel.closeSearch()
                Accessible.name: root.viewModel.searchPlaceholder
            }
            MurmurChip {
                objectName: "searchCount"
                anchors.verticalCenter: parent.verticalCenter
                visible: root.viewModel.searchText.length > 0
                text: root.viewModel.searchChipText
                foreground: root.viewModel.searchResultCount > 0 ? Design.colors.secondaryText : Design.colors.tertiaryText
            }
            PressButton {
                id: close
                objectName: "searchClose"
                anchors.verticalCenter: parent.verticalCenter
                pressedScale: 0.9
                Accessible.name: root.viewModel.closeSearchText
                contentItem: MurmurSymbol {
                    name: "xmark.circle.fill"
                    size: 14
                    color: Design.colors.secondaryText
                }
                onClicked: root.viewModel.closeSearch()
            }
        }
    }
}
