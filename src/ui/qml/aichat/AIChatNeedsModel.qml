pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.ViewModels

// In the conversation's place while no language model is active: what is
// missing, and the way to the language model page.
Item {
    id: root
    required property TranscriptAIChatViewModel viewModel
    signal openRequested()
    objectName: "aiChatNeedsModel"

    Column {
        anchors.centerIn: parent
        width: parent.width
        spacing: 14
        MurmurSymbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "sparkles"
            size: 28
            color: Design.colors.secondaryText
        }
        Text {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            text: root.viewModel.needsModelText
            font.pixelSize: 12
            color: Design.colors.secondaryText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
        PressButton {
            id: open
            objectName: "aiChatOpenSettings"
            anchors.horizontalCenter: parent.horizontalCenter
            leftPadding: 14
            rightPadding: 14
            topPadding: 6
            bottomPadding: 6
            focusPolicy: Qt.TabFocus
            Accessible.role: Accessible.Button
            Accessible.name: root.viewModel.needsModelButton
            onClicked: root.openRequested()
            background: Rectangle {
                radius: height / 2
                antialiasing: true
                color: Design.colors.primaryText
            }
            contentItem: Text {
                text: root.viewModel.needsModelButton
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Design.colors.inverseText
                Accessible.ignored: true
            }
        }
    }
}
