pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The vocabulary page above its rule rows: the words while Virevid is the
// active engine, the rules' title, and the head of their card with the new
// rule.
Column {
    id: root
    required property VocabularyPageViewModel viewModel
    readonly property VocabularyRulesModel rules: root.viewModel.rules
    // The page's inset of its sections, which the rule rows share.
    required property real sideInset
    readonly property real sectionWidth: Math.max(0, root.width - 2 * root.sideInset)
    // The kit's warning colour is the orange at 85 % already.
    readonly property color warningColor: Design.colors.warningOrange

    component Card: Rectangle {
        radius: 12
        antialiasing: true
        color: Design.colors.cardBackground
    }

    topPadding: 24

    // Gives the keyboard to the new rule's find field.
    function focusNewFind(): void {
        newFindField.forceActiveFocus(Qt.OtherFocusReason)
    }

    Column {
        id: wordSection
        objectName: "vocabularyWordSection"
        x: root.sideInset
        width: root.sectionWidth
        visible: root.viewModel.isVirevidActive
        spacing: 8
        bottomPadding: 32

        RowLayout {
            width: parent.width
            SectionHeader {
                title: VocabularyTexts.wordsTitle
            }
            Item {
                Layout.fillWidth: true
            }
            VocabularyFileButtons {
                objectName: "vocabularyWordsFileButtons"
                page: root.viewModel
            }
        }

        Card {
            width: parent.width
            height: wordCard.implicitHeight

            ColumnLayout {
                id: wordCard
                width: parent.width
                spacing: 12

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.topMargin: 16
                    spacing: 8
                    MurmurField {
                        id: addWordField
                        objectName: "vocabularyAddWordField"
                        Layout.fillWidth: true
                        fill: Design.colors.cardBackground
                        fieldHeight: 32
                        font.pixelSize: 14
                        placeholderText: VocabularyTexts.addPlaceholder
                        Accessible.name: VocabularyTexts.addWordLabel
                        text: root.viewModel.newWord
                        onTextEdited: root.viewModel.newWord = addWordField.text
                        onAccepted: root.viewModel.addWord()
                    }
                    VocabularySymbolButton {
                        objectName: "vocabularyAddWordButton"
                        symbol: "plus.circle.fill"
                        enabled: root.viewModel.canAddWord
                        tint: root.viewModel.canAddWord
                              ? Design.colors.primaryText
                              : Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
                        Accessible.name: VocabularyTexts.addWordLabel
                        onClicked: root.viewModel.addWord()
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 4
                    MurmurSymbol {
                        visible: root.viewModel.showsFitWarning
                        name: "exclamationmark.circle"
                        size: 11
                        color: root.warningColor
                    }
                    Text {
                        objectName: "vocabularyFitWarning"
                        visible: root.viewModel.showsFitWarning
                        Layout.fillWidth: true
                        text: root.viewModel.fitWarningText
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Item {
                        visible: !root.viewModel.showsFitWarning
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "vocabularyWordCounter"
                        text: root.viewModel.wordCountText
                        font.pixelSize: 11
                        color: root.viewModel.wordCountExceedsLimit ? Design.colors.errorRed
                                                                    : Design.colors.secondaryText
                    }
                }

                RowLayout {
                    objectName: "vocabularySearchRow"
                    visible: root.viewModel.wordCount > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    spacing: 6
                    MurmurSymbol {
                        name: "magnifyingglass"
                        size: 13
                        color: Design.colors.secondaryText
                    }
                    Basic.TextField {
                        id: searchField
                        objectName: "vocabularySearchField"
                        Layout.fillWidth: true
                        padding: 0
                        leftPadding: 2
                        background: Item {}
                        font.pixelSize: 13
                        color: Design.colors.primaryText
                        placeholderText: VocabularyTexts.searchPlaceholder
                        placeholderTextColor: Design.colors.tertiaryText
                        selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
                        selectedTextColor: Design.colors.primaryText
                        verticalAlignment: TextInput.AlignVCenter
                        implicitHeight: 24
                        implicitWidth: 120
                        Accessible.name: VocabularyTexts.searchPlaceholder
                        text: root.viewModel.searchText
                        onTextEdited: root.viewModel.searchText = searchField.text
                        FocusRing {
                            target: searchField
                            cornerRadius: 4
                            visible: searchField.activeFocus
                        }
                    }
                    VocabularySymbolButton {
                        objectName: "vocabularyClearSearchButton"
                        visible: root.viewModel.searchText.length > 0
                        symbol: "xmark.circle.fill"
                        symbolSize: 13
                        tint: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                        Accessible.name: VocabularyTexts.clearSearchLabel
                        onClicked: root.viewModel.clearSearch()
                    }
                }

                Column {
                    objectName: "vocabularyWordsEmpty"
                    visible: root.viewModel.wordCount === 0
                    Layout.fillWidth: true
                    topPadding: 24
                    bottomPadding: 24
                    spacing: 8
                    MurmurSymbol {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: "text.badge.plus"
                        size: 24
                        color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: VocabularyTexts.emptyText
                        font.pixelSize: 13
                        color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                    }
                }

                Text {
                    objectName: "vocabularyNoResults"
                    visible: root.viewModel.wordCount > 0 && root.viewModel.filteredWords.length === 0
                    Layout.fillWidth: true
                    topPadding: 16
                    bottomPadding: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: VocabularyTexts.noResultsText
                    font.pixelSize: 13
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                }

                FlowLayout {
                    objectName: "vocabularyWords"
                    visible: root.viewModel.filteredWords.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.preferredHeight: implicitHeight
                    spacing: 8
                    Repeater {
                        model: root.viewModel.filteredWords
                        delegate: VocabularyCapsule {
                            required property string modelData
                            objectName: "vocabularyCapsule"
                            word: modelData
                            onRemoveRequested: root.viewModel.removeWord(modelData)
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    Layout.bottomMargin: 16
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: VocabularyTexts.descriptionText
                        font.pixelSize: 12
                        color: Design.colors.secondaryText
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        MurmurSymbol {
                            Layout.alignment: Qt.AlignTop
                            name: "info.circle"
                            size: 11
                            color: Design.colors.secondaryText
                        }
                        Text {
                            Layout.fillWidth: true
                            text: VocabularyTexts.virevidOnlyText
                            font.pixelSize: 11
                            color: Design.colors.secondaryText
                            wrapMode: Text.Wrap
                        }
                    }
                    Text {
                        Layout.fillWidth: true
                        text: VocabularyTexts.formatNoteText
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    Column {
        x: root.sideInset
        width: root.sectionWidth
        spacing: 8

        RowLayout {
            width: parent.width
            SectionHeader {
                title: VocabularyTexts.rulesTitle
            }
            Item {
                Layout.fillWidth: true
            }
            VocabularyFileButtons {
                objectName: "vocabularyRulesFileButtons"
                visible: !root.viewModel.isVirevidActive
                page: root.viewModel
            }
        }

        VocabularyCardEnd {
            upper: true
            width: parent.width
            height: ruleHead.implicitHeight

            ColumnLayout {
                id: ruleHead
                width: parent.width
                spacing: 0

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.margins: 20
                    Layout.topMargin: 16
                    Layout.bottomMargin: 16
                    spacing: 12
                    Text {
                        Layout.fillWidth: true
                        text: VocabularyTexts.rulesDescription
                        font.pixelSize: 12
                        color: Design.colors.secondaryText
                        wrapMode: Text.Wrap
                    }
                    Text {
                        objectName: "vocabularyDraftNotice"
                        visible: root.rules.hasIssues
                        Layout.fillWidth: true
                        text: VocabularyTexts.draftNotice
                        font.pixelSize: 12
                        color: root.warningColor
                        wrapMode: Text.Wrap
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        VocabularyRuleTextField {
                            id: newFindField
                            objectName: "vocabularyNewFindField"
                            Layout.fillWidth: true
                            placeholderText: VocabularyTexts.findPlaceholder
                            text: root.rules.newFind
                            onTextEdited: root.rules.newFind = newFindField.text
                        }
                        MurmurSymbol {
                            name: "arrow.right"
                            size: 11
                            font.weight: Font.DemiBold
                            color: Design.colors.secondaryText
                        }
                        VocabularyRuleTextField {
                            id: newReplacementField
                            objectName: "vocabularyNewReplacementField"
                            Layout.fillWidth: true
                            placeholderText: VocabularyTexts.replacePlaceholder
                            text: root.rules.newReplacement
                            onTextEdited: root.rules.newReplacement = newReplacementField.text
                            // Return or Enter adds the rule as the button
                            // does; the keyboard goes back to Find for the
                            // next one.
                            onAccepted: {
                                if (!root.rules.canAddRule)
                                    return;
                                root.rules.addRule();
                                newFindField.forceActiveFocus(Qt.TabFocusReason);
                            }
                        }
                        // As wide as a rule row's up, down and delete
                        // buttons (three of 20 px, 8 apart), so the fields
                        // above the rules line up with theirs.
                        Item {
                            Layout.preferredWidth: 3 * 20 + 2 * 8
                            Layout.preferredHeight: addRuleButton.implicitHeight
                            VocabularySymbolButton {
                                id: addRuleButton
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                objectName: "vocabularyAddRuleButton"
                                symbol: "plus.circle.fill"
                                enabled: root.rules.canAddRule
                                tint: root.rules.canAddRule
                                      ? Design.colors.primaryText
                                      : Design.colors.withOpacity(Design.colors.secondaryText, 0.4)
                                Accessible.name: VocabularyTexts.addRuleLabel
                                onClicked: root.rules.addRule()
                                Basic.ToolTip.visible: addRuleButton.hovered
                                Basic.ToolTip.delay: 500
                                Basic.ToolTip.text: VocabularyTexts.addRuleLabel
                            }
                        }
                    }
                }

                Text {
                    objectName: "vocabularyRulesEmpty"
                    visible: root.rules.count === 0
                    Layout.fillWidth: true
                    topPadding: 24
                    bottomPadding: 24
                    horizontalAlignment: Text.AlignHCenter
                    text: VocabularyTexts.rulesEmptyText
                    font.pixelSize: 13
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                }
            }
        }
    }
}
