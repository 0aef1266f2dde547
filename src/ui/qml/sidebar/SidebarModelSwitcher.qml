pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design
import Murmurscribe.ViewModels

// The sidebar's model and language section: the language row with its menu
// of the active backend's languages, then the model row with the load
// status dot, whose button opens the popover of every speech model with its
// benchmark figure. The popover stands above the button; a click elsewhere
// or Escape closes it and gives the keys back to the button.
Column {
    id: root
    required property SidebarModelSwitcherViewModel viewModel
    objectName: "sidebarModelSwitcher"
    spacing: 2

    Item {
        id: languageRow
        objectName: "sidebarLanguageRow"
        width: root.width
        height: 22
        opacity: root.viewModel.isLanguageRowDimmed ? 0.55 : 1

        HoverHandler {
            id: languageHover
        }
        Basic.ToolTip.visible: languageHover.hovered && !languageMenu.visible
        Basic.ToolTip.text: root.viewModel.languageTooltip
        Basic.ToolTip.delay: 500

        Row {
            anchors.fill: parent
            spacing: 8
            Item {
                // The status dot's width, so both rows' texts line up.
                width: 7
                height: parent.height
                Accessible.ignored: true
                MurmurSymbol {
                    anchors.centerIn: parent
                    name: "globe"
                    size: 10
                    font.weight: Font.Medium
                    color: Design.colors.secondaryText
                    opacity: 0.65
                }
            }
            T.AbstractButton {
                id: languageButton
                objectName: "sidebarLanguageButton"
                width: parent.width - 7 - parent.spacing
                height: parent.height
                enabled: !root.viewModel.isLanguageRowDimmed
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.ComboBox
                Accessible.name: root.viewModel.languageLabel
                Accessible.description: root.viewModel.selectedLanguageName
                Keys.onReturnPressed: languageButton.clicked()
                Keys.onEnterPressed: languageButton.clicked()
                onClicked: root.isLanguageMenuOpen = !root.isLanguageMenuOpen
                contentItem: Text {
                    objectName: "sidebarLanguageName"
                    text: root.viewModel.selectedLanguageName
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Design.colors.secondaryText
                    maximumLineCount: 1
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    // A spacer of at least 4 points follows the name.
                    rightPadding: 4
                }
                background: Item {}
                FocusRing {
                    target: languageButton
                    cornerRadius: 4
                    visible: languageButton.visualFocus
                }
            }
        }
    }

    // The language menu: every language of the active backend, the
    // selected one checked; it opens above the row, at the sidebar's foot.
    property bool isLanguageMenuOpen: false

    DropdownPopover {
        id: languageMenu
        objectName: "sidebarLanguageMenu"
        field: languageButton
        expanded: root.isLanguageMenuOpen
        x: -(7 + 8)
        y: -languageMenu.height - 4
        width: 220
        minimumWidth: 220
        firstFocus: {
            if (!languageMenu.opened)
                return null
            for (let row = 0; row < languageEntries.count; ++row) {
                const entry = languageEntries.itemAt(row) as DropdownOptionRow
                if (entry && entry.selected)
                    return entry
            }
            return languageEntries.count > 0 ? languageEntries.itemAt(0) : null
        }
        onDismissed: root.isLanguageMenuOpen = false

        Flickable {
            id: languageList
            implicitWidth: languageMenu.availableWidth
            implicitHeight: Math.min(languageColumn.implicitHeight, 360, Math.max(languageMenu.contentRoom, 64))
            contentHeight: languageColumn.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Basic.ScrollBar.vertical: Basic.ScrollBar {}

            // Keeps the row the keyboard reached in view.
            function reveal(row: Item) {
                if (row.y < languageList.contentY)
                    languageList.contentY = row.y
                else if (row.y + row.height > languageList.contentY + languageList.height)
                    languageList.contentY = row.y + row.height - languageList.height
            }

            Column {
                id: languageColumn
                width: languageList.width
                Repeater {
                    id: languageEntries
                    model: root.viewModel.languages
                    delegate: DropdownOptionRow {
                        id: languageEntry
                        required property int index
                        required property string code
                        required name
                        required property bool isSelected
                        objectName: "sidebarLanguageEntry_" + languageEntry.code
                        x: 4
                        width: languageColumn.width - 8
                        singleLine: true
                        selected: languageEntry.isSelected
                        highlighted: languageEntry.hovered || languageEntry.visualFocus
                        Accessible.checkable: true
                        Accessible.checked: languageEntry.isSelected
                        onActiveFocusChanged: {
                            if (languageEntry.activeFocus)
                                languageList.reveal(languageEntry)
                        }
                        onClicked: {
                            root.isLanguageMenuOpen = false
                            root.viewModel.chooseLanguage(languageEntry.index)
                        }
                    }
                }
            }
        }
    }

    Item {
        id: modelRow
        objectName: "sidebarModelRow"
        width: root.width
        height: 22

        HoverHandler {
            id: modelHover
        }
        Basic.ToolTip.visible: modelHover.hovered && !popover.visible
        Basic.ToolTip.text: root.viewModel.statusText
        Basic.ToolTip.delay: 500

        Row {
            anchors.fill: parent
            spacing: 8
            Item {
                width: 7
                height: parent.height
                Accessible.ignored: true
                Rectangle {
                    objectName: "sidebarModelStatusDot"
                    anchors.centerIn: parent
                    visible: root.viewModel.statusKind !== SidebarModelSwitcherViewModel.Loading
                    width: 7
                    height: 7
                    radius: 3.5
                    antialiasing: true
                    color: root.viewModel.statusKind === SidebarModelSwitcherViewModel.Failed
                           ? Design.colors.errorRed : Design.colors.accent
                }
                SidebarPulseDot {
                    anchors.centerIn: parent
                    visible: root.viewModel.statusKind === SidebarModelSwitcherViewModel.Loading
                    size: 7
                    color: Qt.rgba(0.88, 0.70, 0.34, 1)
                }
            }
            T.AbstractButton {
                id: modelButton
                objectName: "sidebarModelButton"
                width: parent.width - 7 - parent.spacing
                height: parent.height
                focusPolicy: Qt.StrongFocus
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.modelLabel
                Accessible.description: root.viewModel.modelAccessibleValue
                Keys.onReturnPressed: root.viewModel.toggleModelSwitcher()
                Keys.onEnterPressed: root.viewModel.toggleModelSwitcher()
                onClicked: root.viewModel.toggleModelSwitcher()
                Item {
                    anchors.fill: parent
                    Text {
                        objectName: "sidebarModelName"
                        anchors.left: parent.left
                        anchors.right: chevrons.left
                        anchors.rightMargin: 4
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.currentModelName
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                    MurmurSymbol {
                        id: chevrons
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.up.chevron.down"
                        size: 8
                        font.weight: Font.Medium
                        color: Design.colors.secondaryText
                        opacity: 0.65
                    }
                }
                background: Item {}
                FocusRing {
                    target: modelButton
                    cornerRadius: 4
                    visible: modelButton.visualFocus
                }

                DropdownPopover {
                    id: popover
                    objectName: "sidebarModelPopover"
                    field: modelButton
                    expanded: root.viewModel.isShowingModelSwitcher
                    x: -(7 + 8)
                    y: -popover.height - 6
                    width: 275
                    minimumWidth: 275
                    leftPadding: 6
                    rightPadding: 6
                    topPadding: 6
                    bottomPadding: 6
                    // The selected entry, else the first that can be chosen.
                    firstFocus: {
                        if (!popover.opened)
                            return null
                        let first = null
                        for (let row = 0; row < entries.count; ++row) {
                            const entry = entries.itemAt(row) as SidebarModelEntry
                            if (!entry || !entry.enabled)
                                continue
                            if (entry.isSelected)
                                return entry
                            if (first === null)
                                first = entry
                        }
                        if (first !== null)
                            return first
                        return retryEntry.visible ? retryEntry : (speechModelsEntry.visible ? speechModelsEntry : null)
                    }
                    onDismissed: root.viewModel.isShowingModelSwitcher = false

                    // Up and Down move between the entries that can be
                    // chosen and the way to the speech models, round.
                    function moveFocus(step: int) {
                        let items = retryEntry.visible ? [retryEntry] : []
                        for (let row = 0; row < entries.count; ++row) {
                            const entry = entries.itemAt(row) as SidebarModelEntry
                            if (entry && entry.enabled)
                                items = items.concat([entry])
                        }
                        if (speechModelsEntry.visible)
                            items = items.concat([speechModelsEntry])
                        if (items.length === 0)
                            return
                        let at = -1
                        for (let i = 0; i < items.length; ++i)
                            if (items[i].activeFocus)
                                at = i
                        const next = at < 0 ? 0 : (at + step + items.length) % items.length
                        items[next].forceActiveFocus(Qt.TabFocusReason)
                    }

                    Column {
                        objectName: "sidebarModelList"
                        width: popover.availableWidth
                        spacing: 3
                        Keys.onUpPressed: popover.moveFocus(-1)
                        Keys.onDownPressed: popover.moveFocus(1)

                        SidebarModelEntry {
                            id: retryEntry
                            objectName: "sidebarModelRetryEntry"
                            visible: root.viewModel.showsRetry
                            width: parent.width
                            title: root.viewModel.retryTitle
                            ownSymbol: "arrow.clockwise"
                            onClicked: root.viewModel.chooseRetry()
                        }
                        Item {
                            visible: root.viewModel.showsRetry
                            width: parent.width
                            height: 5
                            Rectangle {
                                y: 2
                                width: parent.width
                                height: 1
                                color: Design.colors.divider
                            }
                        }
                        Item {
                            objectName: "sidebarModelHeader"
                            visible: root.viewModel.comparisonLanguageName.length > 0
                            width: parent.width
                            height: header.implicitHeight + 8
                            Row {
                                id: header
                                x: 9
                                y: 4
                                width: parent.width - 18
                                spacing: 8
                                Text {
                                    id: comparisonName
                                    width: Math.min(implicitWidth, header.width - metric.implicitWidth - 16)
                                    text: root.viewModel.comparisonLanguageName
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    color: Design.colors.secondaryText
                                    opacity: 0.65
                                    maximumLineCount: 1
                                    elide: Text.ElideRight
                                }
                                Item {
                                    width: Math.max(8, header.width - comparisonName.width - metric.implicitWidth
                                                    - header.spacing * 2)
                                    height: 1
                                }
                                Text {
                                    id: metric
                                    text: root.viewModel.metricHeader
                                    textFormat: Text.PlainText
                                    font.pixelSize: 10
                                    font.weight: Font.Medium
                                    color: Design.colors.secondaryText
                                    opacity: 0.65
                                }
                            }
                        }
                        Item {
                            visible: root.viewModel.comparisonLanguageName.length > 0
                            width: parent.width
                            height: 3
                            Rectangle {
                                width: parent.width
                                height: 1
                                color: Design.colors.divider
                            }
                        }
                        Repeater {
                            id: entries
                            model: root.viewModel.entries
                            delegate: SidebarModelEntry {
                                required property int index
                                required property string benchmarkModel
                                required title
                                required isSelected
                                required isEnabled
                                required cellText
                                required cellStyle
                                required note
                                objectName: "sidebarModelEntry_" + benchmarkModel
                                width: parent.width
                                cellTooltip: root.viewModel.benchmarkCaption
                                onClicked: root.viewModel.chooseModelEntry(index)
                            }
                        }
                        // Where a model that is not installed is downloaded.
                        Item {
                            visible: speechModelsEntry.visible
                            width: parent.width
                            height: 5
                            Rectangle {
                                y: 2
                                width: parent.width
                                height: 1
                                color: Design.colors.divider
                            }
                        }
                        SidebarModelEntry {
                            id: speechModelsEntry
                            objectName: "sidebarSpeechModelsEntry"
                            visible: root.viewModel.showsSpeechModelsLink
                            width: parent.width
                            title: root.viewModel.speechModelsLinkTitle
                            ownSymbol: "gearshape"
                            onClicked: root.viewModel.openSpeechModelSettings()
                        }
                    }
                }
            }
        }
    }
}
