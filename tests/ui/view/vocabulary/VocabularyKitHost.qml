import QtQuick
import Murmurscribe.Design

// The vocabulary page's building blocks side by side, wired to properties a
// test reads: a flow of plain boxes, a flow of word capsules, a rule row
// whose focus state lives here as the page keeps it, and a field elsewhere.
Item {
    id: root
    width: 420
    height: 460
    property real flowWidth: 110
    property int removedCount: 0
    property string removedWord
    property int focusedField: VocabularyReplacementRuleRow.NoField
    property var fieldReports: []
    readonly property string longWord: "Supercalifragilisticexpialidocious and a remarkably long phrase besides"

    Column {
        spacing: 12

        FlowLayout {
            objectName: "boxFlow"
            width: root.flowWidth
            spacing: 8
            Rectangle {
                objectName: "box1"
                implicitWidth: 50
                implicitHeight: 20
            }
            Rectangle {
                objectName: "box2"
                implicitWidth: 50
                implicitHeight: 24
            }
            Rectangle {
                objectName: "box3"
                implicitWidth: 50
                implicitHeight: 20
            }
        }

        FlowLayout {
            objectName: "wordFlow"
            width: 200
            spacing: 8
            VocabularyCapsule {
                id: shortCapsule
                objectName: "shortCapsule"
                word: "Qt"
                onRemoveRequested: {
                    root.removedCount++;
                    root.removedWord = shortCapsule.word;
                }
            }
            VocabularyCapsule {
                id: longCapsule
                objectName: "longCapsule"
                word: root.longWord
                onRemoveRequested: {
                    root.removedCount++;
                    root.removedWord = longCapsule.word;
                }
            }
        }

        VocabularyReplacementRuleRow {
            objectName: "ruleRow"
            width: 420
            find: "teh"
            replacement: "the"
            canMoveUp: false
            focusedField: root.focusedField
            onFieldFocused: field => {
                root.fieldReports = root.fieldReports.concat([field]);
                root.focusedField = field;
            }
        }

        MurmurField {
            objectName: "elsewhere"
            width: 200
        }

        VocabularyTipRow {
            objectName: "tipRow"
            width: 260
            icon: "person.fill"
            title: "Names"
            description: "Add the names of people, places and products the way they are spelt, so they come out right."
        }
    }

    // As the page does: a failure sets a new id, dismissing clears it.
    property string alertId
    property int dismissals: 0
    VocabularyFileAlert {
        alertId: root.alertId
        alertTitle: "File error"
        alertMessage: "The file is not a vocabulary document."
        onDismissed: {
            root.dismissals++;
            root.alertId = "";
        }
    }
}
