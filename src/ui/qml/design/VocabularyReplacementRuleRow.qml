pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design

// One editable replacement rule: find text, arrow, replacement text, then
// move up, move down and delete; the rule's issue, when it has one, below.
// The row keeps no rule of its own: edits and presses go out as signals, and
// the page writes them into its list.
FocusScope {
    id: root
    enum Field { NoField, FindField, ReplacementField }
    property string find
    property string replacement
    // The user text of the rule's validation issue; empty when it has none.
    property string issue
    property bool canMoveUp: true
    property bool canMoveDown: true
    // Which of the row's fields the page's focus state names. Setting it
    // focuses that field; a field the user focuses is reported by
    // fieldFocused, and focus leaving the row by fieldFocused(NoField).
    property int focusedField: VocabularyReplacementRuleRow.NoField
    signal findEdited(string text)
    signal replacementEdited(string text)
    signal fieldFocused(int field)
    signal moveUpRequested()
    signal moveDownRequested()
    signal deleteRequested()

    implicitWidth: 20 + line.implicitWidth + 20
    implicitHeight: 12 + column.implicitHeight + 12

    function applyFocusedField(): void {
        if (root.focusedField === VocabularyReplacementRuleRow.FindField) {
            if (!findField.activeFocus)
                findField.forceActiveFocus(Qt.OtherFocusReason);
        } else if (root.focusedField === VocabularyReplacementRuleRow.ReplacementField) {
            if (!replacementField.activeFocus)
                replacementField.forceActiveFocus(Qt.OtherFocusReason);
        } else if (findField.activeFocus) {
            findField.focus = false;
        } else if (replacementField.activeFocus) {
            replacementField.focus = false;
        }
    }
    onFocusedFieldChanged: root.applyFocusedField()
    Component.onCompleted: root.applyFocusedField()

    // Focus going from one field of the row to the other stays inside the
    // row; only focus that leaves the row is reported as no field.
    onActiveFocusChanged: {
        if (!root.activeFocus && root.focusedField !== VocabularyReplacementRuleRow.NoField)
            root.fieldFocused(VocabularyReplacementRuleRow.NoField);
    }

    component RowButton: T.Button {
        id: button
        property string symbol
        property color tint: Design.colors.primaryText
        padding: 2
        // A 20 px target around the 12 px symbol; the page's new-rule row
        // keeps the room of these three buttons, so the fields line up.
        implicitWidth: 20
        implicitHeight: 20
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: button.clicked()
        Keys.onEnterPressed: button.clicked()
        opacity: !button.enabled ? 0.4 : (button.down ? 0.6 : 1)
        contentItem: MurmurSymbol {
            name: button.symbol
            size: 12
            color: button.tint
        }
        FocusRing {
            target: button
            cornerRadius: 3
            visible: button.visualFocus
        }
    }

    ColumnLayout {
        id: column
        x: 20
        y: 12
        width: Math.max(0, root.width - 40)
        spacing: 6

        RowLayout {
            id: line
            Layout.fillWidth: true
            spacing: 8

            VocabularyRuleTextField {
                id: findField
                objectName: "ruleFind"
                Layout.fillWidth: true
                placeholderText: VocabularyTexts.findPlaceholder
                text: root.find
                onTextEdited: root.findEdited(findField.text)
                onActiveFocusChanged: {
                    if (findField.activeFocus && root.focusedField !== VocabularyReplacementRuleRow.FindField)
                        root.fieldFocused(VocabularyReplacementRuleRow.FindField);
                }
            }
            MurmurSymbol {
                name: "arrow.right"
                size: 11
                font.weight: Font.DemiBold
                color: Design.colors.secondaryText
            }
            VocabularyRuleTextField {
                id: replacementField
                objectName: "ruleReplacement"
                Layout.fillWidth: true
                placeholderText: VocabularyTexts.replacePlaceholder
                text: root.replacement
                onTextEdited: root.replacementEdited(replacementField.text)
                onActiveFocusChanged: {
                    if (replacementField.activeFocus && root.focusedField !== VocabularyReplacementRuleRow.ReplacementField)
                        root.fieldFocused(VocabularyReplacementRuleRow.ReplacementField);
                }
            }
            RowButton {
                objectName: "ruleMoveUp"
                symbol: "chevron.up"
                enabled: root.canMoveUp
                Accessible.name: VocabularyTexts.moveUpLabel
                onClicked: root.moveUpRequested()
            }
            RowButton {
                objectName: "ruleMoveDown"
                symbol: "chevron.down"
                enabled: root.canMoveDown
                Accessible.name: VocabularyTexts.moveDownLabel
                onClicked: root.moveDownRequested()
            }
            RowButton {
                objectName: "ruleDelete"
                symbol: "trash"
                tint: Design.colors.secondaryText
                Accessible.name: VocabularyTexts.deleteRuleLabel
                onClicked: root.deleteRequested()
            }
        }

        Text {
            objectName: "ruleIssue"
            Layout.fillWidth: true
            visible: root.issue.length > 0
            text: root.issue
            font.pixelSize: 11
            color: Design.colors.warningOrange
            wrapMode: Text.Wrap
        }
    }
}
