pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Murmurscribe.Design

// The offer to quit and reopen the application so the system speech
// recogniser recovers: a compact secondary button with a restart symbol.
// Disabled through the item's own `enabled`; the help is its tooltip.
Item {
    id: root
    property string label
    property string help
    // Whether Tab stops here: the list lets Tab reach only its current card.
    property bool takesTab: true
    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight

    HoverHandler {
        id: hover
    }
    ToolTip.visible: hover.hovered && root.help.length > 0
    ToolTip.text: root.help
    ToolTip.delay: 500

    SecondaryButton {
        id: button
        objectName: "appleSpeechRestartPressButton"
        anchors.fill: parent
        size: PrimaryButton.Compact
        surface: SecondaryButton.Card
        focusPolicy: root.takesTab ? Qt.StrongFocus : Qt.ClickFocus
        text: root.label
        Accessible.name: root.label
        Accessible.description: root.help
        onClicked: root.clicked()
        contentItem: Row {
            spacing: 4
            MurmurSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.clockwise"
                size: 12
                font.weight: Font.Medium
                color: Design.colors.primaryText
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.primaryText
                maximumLineCount: 1
            }
        }
    }
}
