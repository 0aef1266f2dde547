pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The settings page's speech models: one card per model in a fixed order,
// the picker help, the disk-space warning, a row per failed install and the
// cards of folders earlier releases left. What each card shows and does is
// the view model's; this view only places them.
ColumnLayout {
    id: root
    required property ModelSectionViewModel viewModel

    objectName: "modelSection"
    spacing: 16

    SectionHeader {
        objectName: "modelSectionHeader"
        title: root.viewModel.title
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 8

        ModelCardView {
            objectName: "modelCard_parakeet"
            Layout.fillWidth: true
            viewModel: root.viewModel.parakeetCard
            footerAccessory: Component {
                LanguagesLink {
                    section: root.viewModel
                    which: "parakeet"
                    title: root.viewModel.parakeetLanguagesTitle
                }
            }
        }
        ModelCardView {
            objectName: "modelCard_senseVoice"
            Layout.fillWidth: true
            viewModel: root.viewModel.senseVoiceCard
            footerAccessory: Component {
                LanguagesLink {
                    section: root.viewModel
                    which: "senseVoice"
                    title: root.viewModel.senseVoiceLanguagesTitle
                }
            }
        }
        ModelCardView {
            objectName: "modelCard_qwen3"
            Layout.fillWidth: true
            viewModel: root.viewModel.qwen3Card
            extraContent: qwen3Block
        }
        AppleSpeechModelCard {
            Layout.fillWidth: true
            visible: root.viewModel.showsSystemSpeechCard
            viewModel: root.viewModel.systemSpeechCard
        }
        ModelCardView {
            objectName: "modelCard_largeTurbo"
            Layout.fillWidth: true
            viewModel: root.viewModel.largeTurboCard
            footerAccessory: Component {
                LanguagesLink {
                    section: root.viewModel
                    which: "largeTurbo"
                    title: root.viewModel.parakeetLanguagesTitle
                }
            }
        }
        ModelCardView {
            objectName: "modelCard_small"
            Layout.fillWidth: true
            viewModel: root.viewModel.smallCard
            footerAccessory: Component {
                LanguagesLink {
                    section: root.viewModel
                    which: "small"
                    title: root.viewModel.parakeetLanguagesTitle
                }
            }
        }

        // The help link and its popover.
        Item {
            Layout.fillWidth: true
            implicitHeight: helpButton.implicitHeight + 3
            PressButton {
                id: helpButton
                objectName: "modelPickerHelpButton"
                x: 4
                y: 3
                padding: 2
                Accessible.role: Accessible.Button
                Accessible.name: root.viewModel.helpTitle
                onClicked: helpPopup.visible ? helpPopup.close() : helpPopup.open()
                Keys.onSpacePressed: helpButton.clicked()
                contentItem: Row {
                    spacing: 5
                    MurmurSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "lightbulb"
                        size: 10
                        font.weight: Font.Normal
                        color: Design.colors.secondaryText
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.helpTitle
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        color: Design.colors.secondaryText
                    }
                }
                HoverHandler {
                    id: helpHover
                    cursorShape: Qt.PointingHandCursor
                }
                Basic.ToolTip.visible: helpHover.hovered && !helpPopup.visible
                Basic.ToolTip.text: root.viewModel.helpTitle
                Basic.ToolTip.delay: 500
            }
            MurmurPopup {
                id: helpPopup
                objectName: "modelPickerHelpPopup"
                x: helpButton.x
                y: helpButton.y + helpButton.height + 6
                padding: 0
                focus: true
                closePolicy: Basic.Popup.CloseOnEscape | Basic.Popup.CloseOnPressOutside
                // The help's surface is slightly translucent; nothing of the
                // rows below should show through it.
                background: Rectangle {
                    radius: 12
                    color: Design.colors.appBackground
                }
                onClosed: helpButton.forceActiveFocus()
                ModelPickerHelpPopover {}
            }
        }

        ModelSectionNoticeRow {
            objectName: "modelDiskSpaceWarning"
            Layout.fillWidth: true
            visible: root.viewModel.diskSpaceWarning.length > 0
            text: root.viewModel.diskSpaceWarning
        }

        Repeater {
            model: root.viewModel.failureRows
            ModelSectionNoticeRow {
                required property string modelData
                objectName: "modelFailureRow"
                Layout.fillWidth: true
                text: modelData
                maximumLineCount: 2
            }
        }

        SettingsDivider {
            objectName: "deprecatedModelsDivider"
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            visible: root.viewModel.deprecatedCount > 0
        }
        Repeater {
            model: root.viewModel.deprecatedCount
            DeprecatedModelCard {
                required property int index
                Layout.fillWidth: true
                // Read through the count, whose signal says the cards were
                // made anew, so a delegate never keeps a card that is going.
                viewModel: root.viewModel.deprecatedCount > index ? root.viewModel.deprecatedCard(index) : null
            }
        }
    }

    // The Qwen3-ASR card's block: the advice for the chosen language and the
    // platform and memory row.
    Component {
        id: qwen3Block
        Column {
            spacing: 4
            Rectangle {
                objectName: "modelQwen3RecommendationBadge"
                visible: root.viewModel.qwen3RecommendationBadge.length > 0
                width: badgeText.implicitWidth + 12
                height: 16
                radius: 8
                color: Design.dark ? Qt.rgba(250 / 255, 249 / 255, 246 / 255, 0.07) : Qt.rgba(20 / 255, 20 / 255, 19 / 255, 0.05)
                Accessible.role: Accessible.StaticText
                Accessible.name: badgeText.text
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.viewModel.qwen3RecommendationBadge
                    textFormat: Text.PlainText
                    maximumLineCount: 1
                    font.pixelSize: 10
                    font.weight: Font.Medium
                    color: Design.colors.successGreen
                }
                HoverHandler {
                    id: badgeHover
                }
                Basic.ToolTip.visible: badgeHover.hovered
                Basic.ToolTip.text: root.viewModel.qwen3RecommendationTooltip
                Basic.ToolTip.delay: 500
            }
            Item {
                objectName: "modelQwen3PlatformRow"
                width: parent.width
                implicitHeight: Math.max(platformText.implicitHeight, qwen3Link.implicitHeight)
                MurmurSymbol {
                    id: memorySymbol
                    visible: root.viewModel.qwen3MemoryWarning
                    y: 1
                    name: "exclamationmark.triangle.fill"
                    size: 11
                    color: Design.colors.warningOrange
                }
                Text {
                    id: platformText
                    anchors.left: memorySymbol.visible ? memorySymbol.right : parent.left
                    anchors.leftMargin: memorySymbol.visible ? 4 : 0
                    // As wide as the text needs, so the link follows it; it
                    // wraps only where the row is too narrow.
                    width: Math.min(Math.ceil(platformMetrics.advanceWidth) + 1, parent.width - x - qwen3Link.width - 4)
                    text: root.viewModel.qwen3RecommendationText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: root.viewModel.qwen3MemoryWarning ? Design.colors.warningOrange : Design.colors.secondaryText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                TextMetrics {
                    id: platformMetrics
                    font: platformText.font
                    text: platformText.text
                }
                LanguagesLink {
                    id: qwen3Link
                    anchors.left: platformText.right
                    anchors.leftMargin: 4
                    y: Math.max(0, (Math.min(platformText.implicitHeight, 16) - height) / 2)
                    section: root.viewModel
                    which: "qwen3"
                    title: root.viewModel.qwen3LanguagesTitle
                }
            }
        }
    }

    // A card's languages link with its popover, whose content is made anew
    // at each opening so that its search starts empty.
    component LanguagesLink: ModelLanguagesLink {
        id: link
        required property ModelSectionViewModel section
        required property string which
        onActivated: popup.visible ? popup.close() : popup.open()
        ModelLanguagesPopup {
            id: popup
            anchorItem: link
            content: Component {
                ModelLanguageBenchmarkPopover {
                    id: languages
                    viewModel: link.section.makeLanguagesPopover(link.which, languages)
                }
            }
        }
    }
}
