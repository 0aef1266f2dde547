pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The microphone dropdown: Automatic, a divider and the devices, each name
// on one line.
DropdownField {
    id: root
    required property StyledMicrophoneDropdownViewModel viewModel
    objectName: "microphoneDropdown"
    symbol: "mic.fill"
    singleLine: true
    text: root.viewModel.currentDeviceName
    chevronSymbol: root.viewModel.chevronSymbol
    accessibleName: root.viewModel.accessibilityLabel
    accessibleValue: root.viewModel.currentDeviceName
    onToggled: root.viewModel.toggleExpanded()

    DropdownPopover {
        id: popover
        objectName: "microphoneDropdownList"
        field: root
        minimumWidth: 220
        expanded: root.viewModel.isExpanded
        firstFocus: rows.count > 0 ? rows.itemAt(0) : null
        onDismissed: root.viewModel.dismiss()
        Column {
            width: popover.availableWidth
            Repeater {
                id: rows
                model: root.viewModel.entries
                delegate: FocusScope {
                    id: entry
                    required property int index
                    required property string rowName
                    required property bool isSelected
                    required property bool isHovered
                    required property bool dividerAbove
                    width: popover.availableWidth
                    height: entryColumn.implicitHeight
                    Column {
                    id: entryColumn
                    width: entry.width
                    Item {
                        visible: entry.dividerAbove
                        width: entry.width
                        height: 9
                        Rectangle {
                            objectName: "microphoneDropdownDivider"
                            x: 8
                            y: 4
                            width: parent.width - 16
                            height: 1
                            color: Design.colors.sidebarSelected
                        }
                    }
                    DropdownOptionRow {
                        id: row
                        objectName: "microphoneDropdownRow"
                        x: 4
                        width: entry.width - 8
                        name: entry.rowName
                        singleLine: true
                        selected: entry.isSelected
                        highlighted: entry.isHovered || row.visualFocus
                        onHoverChanged: (now) => root.viewModel.setRowHovered(entry.index, now)
                        focus: true
                        onClicked: root.viewModel.pick(entry.index)
                    }
                    }
                }
            }
        }
    }
}
