pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.ViewModels

// The styled dropdown: the field with the current option and the list of
// every option below it.
DropdownField {
    id: root
    required property StyledDropdownViewModel viewModel
    objectName: "styledDropdown"
    symbol: root.viewModel.icon
    text: root.viewModel.currentDisplayName
    chevronSymbol: root.viewModel.chevronSymbol
    accessibleName: root.viewModel.accessibilityLabel
    accessibleValue: root.viewModel.accessibilityValue
    onToggled: root.viewModel.toggleExpanded()

    DropdownPopover {
        id: popover
        objectName: "styledDropdownList"
        field: root
        expanded: root.viewModel.isExpanded
        firstFocus: rows.count > 0 ? rows.itemAt(0) : null
        onDismissed: root.viewModel.dismiss()
        Column {
            width: popover.availableWidth
            Repeater {
                id: rows
                model: root.viewModel.options
                delegate: DropdownOptionRow {
                    id: row
                    required property int index
                    required property string rowName
                    required property bool isSelected
                    required property bool isHovered
                    objectName: "styledDropdownRow"
                    x: 4
                    width: popover.availableWidth - 8
                    name: row.rowName
                    selected: row.isSelected
                    highlighted: row.isHovered || row.visualFocus
                    onHoverChanged: (now) => root.viewModel.setRowHovered(row.index, now)
                    onClicked: root.viewModel.pick(row.index)
                }
            }
        }
    }
}
