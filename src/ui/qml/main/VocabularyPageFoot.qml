pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Layouts
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The vocabulary page below its rule rows: the foot of the rules' card, the
// preview, and while Virevid is the active engine the tips and the warning.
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

    bottomPadding: 40

    VocabularyCardEnd {
        upper: false
        x: root.sideInset
        width: root.sectionWidth
        height: orderNote.implicitHeight
        Text {
            id: orderNote
            width: parent.width
            leftPadding: 20
            rightPadding: 20
            topPadding: 12
            bottomPadding: 12
            text: VocabularyTexts.orderNote
            font.pixelSize: 11
            color: Design.colors.secondaryText
            wrapMode: Text.Wrap
        }
    }

    Column {
        x: root.sideInset
        width: root.sectionWidth
        topPadding: 32
        spacing: 8

        SectionHeader {
            title: VocabularyTexts.previewTitle
        }

        Card {
            width: parent.width
            height: previewCard.implicitHeight + 28

            ColumnLayout {
                id: previewCard
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 12

                Flickable {
                    id: previewScroll
                    objectName: "vocabularyPreviewScroll"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.min(90, Math.max(54, previewEditor.implicitHeight))
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    // The editor scrolls only while its text is taller than
                    // the editor; otherwise the wheel over it scrolls the page
                    // (a scroll view would take the wheel either way).
                    interactive: previewScroll.contentHeight > previewScroll.height

                    Basic.ScrollBar.vertical: Basic.ScrollBar {}

                    Basic.TextArea.flickable: Basic.TextArea {
                        id: previewEditor
                        objectName: "vocabularyPreviewEditor"
                        background: null
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 13
                        color: Design.colors.primaryText
                        selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
                        selectedTextColor: Design.colors.primaryText
                        leftPadding: 6
                        rightPadding: 6
                        topPadding: 7
                        bottomPadding: 7
                        placeholderText: VocabularyTexts.previewPlaceholder
                        placeholderTextColor: Design.colors.withOpacity(Design.colors.secondaryText, 0.65)
                        Accessible.name: VocabularyTexts.previewTitle
                        text: root.rules.previewText
                        onTextChanged: root.rules.previewText = previewEditor.text
                        // The editor takes typing, not Tab: Tab and
                        // Shift+Tab go on to the next control.
                        Keys.onTabPressed: event => {
                            const next = previewEditor.nextItemInFocusChain(true)
                            if (next)
                                next.forceActiveFocus(Qt.TabFocusReason)
                            event.accepted = true
                        }
                        Keys.onBacktabPressed: event => {
                            const previous = previewEditor.nextItemInFocusChain(false)
                            if (previous)
                                previous.forceActiveFocus(Qt.BacktabFocusReason)
                            event.accepted = true
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 1
                    color: Design.colors.withOpacity(Design.colors.secondaryText, 0.08)
                }

                TextEdit {
                    objectName: "vocabularyPreviewOutput"
                    Layout.fillWidth: true
                    leftPadding: 6
                    rightPadding: 6
                    bottomPadding: 4
                    readOnly: true
                    selectByMouse: true
                    activeFocusOnTab: false
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: root.rules.previewDisplayText
                    font.pixelSize: 13
                    color: Design.colors.primaryText
                    selectionColor: Design.colors.withOpacity(Design.colors.accent, 0.35)
                    selectedTextColor: Design.colors.primaryText
                }
            }
        }
    }

    Column {
        objectName: "vocabularyTips"
        x: root.sideInset
        width: root.sectionWidth
        visible: root.viewModel.isVirevidActive
        topPadding: 32
        spacing: 8

        SectionHeader {
            title: VocabularyTexts.tipsTitle
        }

        Card {
            width: parent.width
            height: tips.implicitHeight

            Column {
                id: tips
                width: parent.width
                VocabularyTipRow {
                    width: parent.width
                    icon: "person.fill"
                    title: VocabularyTexts.tipNames
                    description: VocabularyTexts.tipNamesDescription
                }
                SettingsDivider {
                    width: parent.width
                }
                VocabularyTipRow {
                    width: parent.width
                    icon: "wrench.and.screwdriver.fill"
                    title: VocabularyTexts.tipTechnical
                    description: VocabularyTexts.tipTechnicalDescription
                }
                SettingsDivider {
                    width: parent.width
                }
                VocabularyTipRow {
                    width: parent.width
                    icon: "building.2.fill"
                    title: VocabularyTexts.tipBrands
                    description: VocabularyTexts.tipBrandsDescription
                }
            }
        }
    }

    Item {
        objectName: "vocabularyWarning"
        x: root.sideInset
        width: root.sectionWidth
        visible: root.viewModel.isVirevidActive
        height: warningCard.height + 32

        Rectangle {
            id: warningCard
            y: 32
            width: parent.width
            height: warningLine.implicitHeight + 32
            radius: 12
            antialiasing: true
            // The orange at 10 %; the warning colour holds it at 85 %.
            color: Design.colors.withOpacity(Design.colors.warningOrange, 0.1 / 0.85)

            RowLayout {
                id: warningLine
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 10
                MurmurSymbol {
                    Layout.alignment: Qt.AlignTop
                    name: "exclamationmark.triangle.fill"
                    size: 14
                    color: root.warningColor
                }
                Text {
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    text: VocabularyTexts.warningText
                    font.pixelSize: 12
                    color: root.warningColor
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
