pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The notice of an audio or video import that needs the user: an icon, the
// title and the guidance, then a row of compact secondary buttons. The
// caller gives the buttons as a list of {id, name, symbol, destructive,
// enabled, help}; a press reports the button's id. A disabled button
// explains itself with its help as a tooltip.
Item {
    id: root
    property string icon
    property string title
    property string detail
    property var buttons: []
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    signal buttonTriggered(string id)

    implicitWidth: column.implicitWidth + 24
    implicitHeight: column.implicitHeight + 20

    Column {
        id: column
        x: 12
        y: 10
        width: root.width - 24
        spacing: 12

        Item {
            width: column.width
            implicitWidth: symbol.implicitWidth + 10 + texts.implicitWidth
            implicitHeight: Math.max(symbol.implicitHeight, texts.implicitHeight)
            MurmurSymbol {
                id: symbol
                objectName: "importNoticeIcon"
                name: root.icon
                size: 18
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
            Column {
                id: texts
                x: symbol.width + 10
                width: parent.width - symbol.width - 10
                spacing: 4
                Text {
                    objectName: "importNoticeTitle"
                    width: texts.width
                    text: root.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Design.colors.messageText
                }
                Text {
                    objectName: "importNoticeDetail"
                    width: texts.width
                    text: root.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Design.colors.secondaryText
                }
            }
        }

        Row {
            spacing: 8
            Repeater {
                model: root.buttons
                delegate: Item {
                    id: slot
                    required property var modelData
                    readonly property string help: slot.modelData.help ?? ""
                    implicitWidth: button.implicitWidth
                    implicitHeight: button.implicitHeight

                    // On the slot, so a disabled button still explains itself.
                    HoverHandler {
                        id: hover
                    }
                    ToolTip.visible: hover.hovered && slot.help.length > 0
                    ToolTip.text: slot.help
                    ToolTip.delay: 500

                    SecondaryButton {
                        id: button
                        objectName: "importNoticeButton_" + slot.modelData.id
                        size: PrimaryButton.Compact
                        surface: SecondaryButton.Card
                        focusPolicy: root.takesTab ? Qt.StrongFocus : Qt.ClickFocus
                        isDestructive: slot.modelData.destructive === true
                        enabled: slot.modelData.enabled !== false
                        text: slot.modelData.name
                        Accessible.name: slot.modelData.name
                        Accessible.description: slot.help
                        onClicked: root.buttonTriggered(slot.modelData.id)
                        readonly property color labelColor: button.isDestructive ? Design.colors.errorRed
                                                                                 : Design.colors.primaryText
                        contentItem: Row {
                            spacing: 4
                            MurmurSymbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: slot.modelData.symbol ?? ""
                                size: button.metrics.fontSize
                                font.weight: Font.Medium
                                color: button.labelColor
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: button.text
                                textFormat: Text.PlainText
                                font.pixelSize: button.metrics.fontSize
                                font.weight: Font.Medium
                                color: button.labelColor
                                maximumLineCount: 1
                            }
                        }
                    }
                }
            }
        }
    }
}
