pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The language dropdown: the field with the current language and, below
// it, a search field over a scrolling list whose pinned languages stand
// first. The search field takes the keyboard when the model says so.
DropdownField {
    id: root
    required property LanguageDropdownViewModel viewModel
    objectName: "languageDropdown"
    symbol: "globe"
    text: root.viewModel.displayName
    chevronSymbol: root.viewModel.chevronSymbol
    accessibleName: root.viewModel.accessibilityLabel
    accessibleValue: root.viewModel.displayName
    onToggled: root.viewModel.toggleExpanded()

    Connections {
        target: root.viewModel
        function onIsSearchFocusedChanged() {
            if (root.viewModel.isSearchFocused && popover.opened)
                search.forceActiveFocus(Qt.PopupFocusReason)
        }
    }

    DropdownPopover {
        id: popover
        objectName: "languageDropdownList"
        field: root
        minimumWidth: 280
        expanded: root.viewModel.isExpanded
        onDismissed: root.viewModel.dismiss()
        Column {
            width: popover.availableWidth
            Row {
                id: searchRow
                x: 12
                width: parent.width - 24
                height: search.implicitHeight + 20
                spacing: 8
                MurmurSymbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 13
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                }
                TextField {
                    id: search
                    objectName: "languageSearchField"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 13 - 8 - (clear.visible ? clear.width + 8 : 0)
                    placeholderText: root.viewModel.searchPlaceholder
                    text: root.viewModel.searchText
                    font.pixelSize: 14
                    color: Design.colors.primaryText
                    placeholderTextColor: Design.colors.tertiaryText
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    onTextEdited: root.viewModel.searchText = search.text
                    onActiveFocusChanged: {
                        if (!search.activeFocus)
                            root.viewModel.isSearchFocused = false
                    }
                    Keys.onDownPressed: search.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
                }
                PressButton {
                    id: clear
                    objectName: "languageSearchClear"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.viewModel.showsClearButton
                    onClicked: root.viewModel.clearSearch()
                    contentItem: MurmurSymbol {
                        name: "xmark.circle.fill"
                        size: 13
                        color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                    }
                }
            }
            Rectangle {
                x: 8
                width: parent.width - 16
                height: 1
                color: Design.colors.divider
            }
            ListView {
                id: list
                objectName: "languageList"
                width: parent.width
                // Up to 280 points, within the room the window leaves, and
                // never less than 64: in a window too small even for that
                // the popup's margins move it over its field.
                height: Math.min(280, list.contentHeight, Math.max(popover.contentRoom - searchRow.height - 1, 64))
                clip: true
                topMargin: 4
                bottomMargin: 4
                boundsBehavior: Flickable.StopAtBounds
                model: root.viewModel.languages
                ScrollBar.vertical: ScrollBar {
                    policy: list.contentHeight > list.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
                }
                delegate: LanguageRow {
                    width: list.width
                    onPick: (row) => root.viewModel.selectLanguage(row)
                    onPinToggled: (row, pinned) => pinned ? root.viewModel.unpinLanguage(row) : root.viewModel.pinLanguage(row)
                    onRowHovered: (row, now) => root.viewModel.setRowHovered(row, now)
                }
            }
        }
    }
}
