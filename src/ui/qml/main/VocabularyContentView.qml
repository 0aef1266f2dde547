pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The vocabulary page: the words the Virevid engine is prompted with, the
// replacement rules editor, a preview of the rules on sample text, and while
// Virevid is the active engine some tips. The whole page scrolls as one list
// whose rows are the rules, so that only the rules in sight are built (all of
// them while a screen reader runs and the list is short enough to walk);
// everything above the rules is the list's header, everything below its
// footer.
Rectangle {
    id: root
    required property VocabularyPageViewModel viewModel
    readonly property VocabularyRulesModel rules: root.viewModel.rules
    readonly property real sideInset: 28
    readonly property real sectionWidth: Math.max(0, list.width - 2 * root.sideInset)

    objectName: "vocabularyContentView"
    color: Design.colors.appBackground

    // A rule row built again as it comes back towards sight takes its
    // field's focus back by itself: that must not pull the list while the
    // user scrolls it.
    FocusReveal {
        flickable: list
        ignoresUnrequestedFocus: true
    }

    VocabularyListEnds {
        id: ends
        viewModel: root.viewModel
        list: list
        sideInset: root.sideInset
    }

    ListView {
        id: list
        objectName: "vocabularyRuleList"
        anchors.fill: parent
        model: root.rules
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // The rules' fields take the arrow keys; the list has no current row.
        keyNavigationEnabled: false
        currentIndex: -1
        // Every row while the rows are to be built at once: more than any row
        // can be high, times the rows. Otherwise only the rows in sight: the
        // list builds rows ahead of sight in the background, and a row that
        // Tab or the focus state is to reach must be there when asked for.
        cacheBuffer: root.rules.rowsBuiltEagerly ? 1000 * Math.max(1, list.count) : 0
        header: ends.head
        delegate: ruleSlice
        footer: ends.foot

        Basic.ScrollBar.vertical: Basic.ScrollBar {
            objectName: "vocabularyScrollBar"
            policy: list.contentHeight > list.height ? Basic.ScrollBar.AlwaysOn : Basic.ScrollBar.AsNeeded
        }

        TabOrderByPosition {
            target: list.contentItem
        }

        // A list lays its header out upwards from the first rule, so a header
        // that grows (the words laid out once the page has its width, a word
        // added, the word section shown for Virevid) would push the top of the
        // page out of sight and leave the view on the rules. While any of the
        // header is in sight, the view keeps its distance from the page's top,
        // so the page grows downwards as a page does. A shrinking header the
        // list already keeps in bounds itself.
        property real shownOriginY: 0
        onOriginYChanged: {
            const grown = list.shownOriginY - list.originY
            list.shownOriginY = list.originY
            if (grown > 0 && list.contentY < 0)
                list.contentY -= grown
        }

        function showRow(row: int): void {
            list.positionViewAtIndex(row, ListView.Contain)
        }
        Component.onCompleted: root.rules.scrollToRowRequested.connect(list.showRow)
        Component.onDestruction: root.rules.scrollToRowRequested.disconnect(list.showRow)
    }

    // One rule: its row on its slice of the card, and the divider to the
    // next rule.
    Component {
        id: ruleSlice
        Rectangle {
            id: slice
            required property int index
            required property string ruleId
            required property string find
            required property string replacement
            required property string issue
            required property bool canMoveUp
            required property bool canMoveDown

            objectName: "vocabularyRuleSlice"
            x: root.sideInset
            width: root.sectionWidth
            height: ruleRow.implicitHeight + (divider.visible ? divider.height : 0)
            color: Design.colors.cardBackground

            VocabularyReplacementRuleRow {
                id: ruleRow
                objectName: "vocabularyRuleRow"
                width: slice.width
                find: slice.find
                replacement: slice.replacement
                issue: slice.issue
                canMoveUp: slice.canMoveUp
                canMoveDown: slice.canMoveDown
                focusedField: root.rules.focusedRuleId !== slice.ruleId
                              ? VocabularyReplacementRuleRow.NoField
                              : root.rules.focusIsReplacement ? VocabularyReplacementRuleRow.ReplacementField
                                                              : VocabularyReplacementRuleRow.FindField
                onFindEdited: text => root.rules.setFind(slice.index, text)
                onReplacementEdited: text => root.rules.setReplacement(slice.index, text)
                onMoveUpRequested: root.rules.moveRule(slice.ruleId, -1)
                onMoveDownRequested: root.rules.moveRule(slice.ruleId, 1)
                onDeleteRequested: {
                    // The deleted row takes the keyboard with it (its button
                    // has it, pressed by key or by click): the keyboard goes
                    // on to the rule that takes its place (else the one
                    // above, else the new rule's find field), so Tab goes on
                    // from there, not from the page's top.
                    const hadKeyboard = ruleRow.activeFocus
                    const next = root.rules.ruleIdAt(slice.index + 1) || root.rules.ruleIdAt(slice.index - 1)
                    root.rules.deleteRule(slice.ruleId)
                    if (!hadKeyboard)
                        return
                    if (next.length > 0)
                        root.rules.focusField(next, false)
                    else
                        (list.headerItem as VocabularyPageHead)?.focusNewFind()
                }
                onFieldFocused: field => {
                    if (field === VocabularyReplacementRuleRow.FindField)
                        root.rules.focusField(slice.ruleId, false)
                    else if (field === VocabularyReplacementRuleRow.ReplacementField)
                        root.rules.focusField(slice.ruleId, true)
                    else
                        Qt.callLater(root.clearRuleFocusIfLeft)
                }
            }

            SettingsDivider {
                id: divider
                anchors.bottom: parent.bottom
                width: slice.width
                visible: slice.index + 1 < list.count
            }
        }
    }

    // A rule field that loses the keyboard tells so before the window says
    // where the keyboard went, and before or after the field that gains it
    // tells: whether the keyboard left the rule fields is decided a turn
    // later. Focus that fell back to the list itself lost its row out of
    // sight, and comes back with the row.
    function clearRuleFocusIfLeft(): void {
        const focused = root.Window.activeFocusItem
        if (focused === list || root.isRuleField(focused))
            return
        root.rules.clearFocus()
    }

    function isRuleField(item: Item): bool {
        for (let at = item; at; at = at.parent) {
            if (at.objectName === "ruleFind" || at.objectName === "ruleReplacement")
                return true
        }
        return false
    }

    VocabularyFileAlert {
        objectName: "vocabularyWordLimitAlert"
        width: Math.max(240, Math.min(420, root.width - 80))
        alertId: root.viewModel.showWordLimitAlert ? "wordLimit" : ""
        alertTitle: VocabularyTexts.wordLimitTitle
        alertMessage: VocabularyTexts.wordLimitMessage
        onDismissed: root.viewModel.dismissWordLimitAlert()
    }

    VocabularyFileAlert {
        objectName: "vocabularyFileAlert"
        width: Math.max(240, Math.min(420, root.width - 80))
        alertId: root.viewModel.fileAlertId
        alertTitle: root.viewModel.fileAlertTitle
        alertMessage: root.viewModel.fileAlertMessage
        onDismissed: root.viewModel.dismissFileAlert()
    }
}
