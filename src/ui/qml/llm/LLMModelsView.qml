pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Murmurscribe.Design
import Murmurscribe.ViewModels
import Murmurscribe.Ui

// The language model page: the header, one card per catalogue model, the
// failure of every failed download below all the cards, the models folder
// and the free space, then the AI features section, on one scrolling column.
Rectangle {
    id: root
    required property LLMModelsViewModel viewModel
    objectName: "llmModelsPage"
    color: Design.colors.appBackground
    implicitWidth: 700
    implicitHeight: 600

    Flickable {
        id: scroll
        objectName: "llmModelsScroll"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        contentWidth: width
        contentHeight: column.implicitHeight + 48

        Basic.ScrollBar.vertical: Basic.ScrollBar {
            // Not while the page is still unsized, or the bar would show
            // and fade on a page that fits.
            policy: scroll.height > 0 && scroll.contentHeight > scroll.height ? Basic.ScrollBar.AlwaysOn
                                                                              : Basic.ScrollBar.AsNeeded
        }

        FocusReveal {
            flickable: scroll
        }

        Column {
            id: column
            x: 24
            y: 24
            width: scroll.width - 48
            spacing: 16

            Column {
                objectName: "llmModelsHeader"
                width: column.width
                spacing: 8
                Row {
                    spacing: 8
                    Text {
                        objectName: "llmModelsTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.title
                        textFormat: Text.PlainText
                        font.pixelSize: 22
                        font.weight: Font.DemiBold
                        color: Design.colors.primaryText
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    BetaBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        style: BetaBadge.Prominent
                        text: root.viewModel.betaText
                    }
                }
                Text {
                    objectName: "llmModelsSubtitle"
                    width: column.width
                    text: root.viewModel.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Design.colors.secondaryText
                }
            }

            Column {
                id: list
                objectName: "llmModelsList"
                width: column.width
                spacing: 8
                Repeater {
                    model: root.viewModel.cards
                    delegate: LLMModelCardView {
                        required property LLMModelCardViewModel card
                        objectName: "llmModelCard_" + card.modelID
                        width: list.width
                        viewModel: card
                    }
                }
                // After all the cards, not beside their own.
                Repeater {
                    model: root.viewModel.cards
                    delegate: Item {
                        id: failure
                        required property LLMModelCardViewModel card
                        objectName: "llmFailureRow_" + card.modelID
                        visible: failure.card.isFailed
                        width: list.width
                        height: visible ? failureRow.height + 16 : 0
                        Row {
                            id: failureRow
                            anchors.centerIn: parent
                            width: Math.min(implicitWidth, list.width - 32)
                            spacing: 6
                            MurmurSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "exclamationmark.triangle.fill"
                                size: 12
                                color: Design.colors.errorRed
                            }
                            Text {
                                objectName: "llmFailureText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, list.width - 32 - 18)
                                text: failure.card.failureText
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 12
                                color: Design.colors.errorRed
                            }
                        }
                    }
                }
            }

            Item {
                objectName: "llmModelsFooter"
                width: column.width
                height: Math.max(showFolder.implicitHeight, diskSpace.implicitHeight) + 8
                Row {
                    anchors.left: parent.left
                    anchors.bottom: parent.bottom
                    spacing: 6
                    MurmurSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "folder"
                        size: 11
                        color: Design.colors.primaryText
                    }
                    TextButton {
                        id: showFolder
                        objectName: "llmModelsShowFolderButton"
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.viewModel.showInFinderText
                        size: 12
                        Accessible.name: text
                        onClicked: root.viewModel.showModelsFolder()
                    }
                }
                Text {
                    id: diskSpace
                    objectName: "llmModelsDiskSpace"
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    text: root.viewModel.diskSpaceText
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Design.colors.secondaryText
                }
            }

            AIFeaturesSection {
                width: column.width
                viewModel: root.viewModel.aiFeatures
            }
        }
    }
}
