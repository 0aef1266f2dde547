pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import QtQuick.Templates as T
import Murmurscribe.Design

// One vocabulary word in a capsule, with a button that removes it. When the
// capsule is given less than its ideal width only the word shrinks, cut off
// at the end; the button keeps its size and the tooltip shows the whole word.
Rectangle {
    id: root
    property string word
    signal removeRequested()
    readonly property bool isHovered: hover.hovered
    // 0 to 1 as the pointer comes over the capsule.
    property real hoverAmount: root.isHovered ? 1 : 0
    Behavior on hoverAmount {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }

    implicitWidth: 10 + wordLabel.implicitWidth + 4 + removeButton.implicitWidth + 10
    implicitHeight: 6 + Math.max(wordLabel.implicitHeight, removeButton.implicitHeight) + 6
    radius: height / 2
    antialiasing: true
    color: Design.colors.withOpacity(Design.colors.primaryText, 0.1 + 0.08 * root.hoverAmount)
    border.width: 1
    border.color: Design.colors.withOpacity(Design.colors.primaryText, 0.2)

    HoverHandler {
        id: hover
    }

    Basic.ToolTip {
        objectName: "capsuleTooltip"
        text: root.word
        visible: hover.hovered && root.word.length > 0
        delay: 500
    }

    Text {
        id: wordLabel
        objectName: "capsuleWord"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, root.width - 20 - 4 - removeButton.width)
        text: root.word
        font.pixelSize: 13
        font.weight: Font.Medium
        color: Design.colors.primaryText
        maximumLineCount: 1
        elide: Text.ElideRight
        textFormat: Text.PlainText
        Accessible.role: Accessible.StaticText
        Accessible.name: root.word
    }

    T.Button {
        id: removeButton
        objectName: "capsuleRemove"
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        width: removeButton.implicitWidth
        padding: 0
        implicitWidth: removeButton.implicitContentWidth
        implicitHeight: removeButton.implicitContentHeight
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: VocabularyTexts.removeWordLabel(root.word)
        Keys.onReturnPressed: removeButton.clicked()
        Keys.onEnterPressed: removeButton.clicked()
        onClicked: root.removeRequested()

        contentItem: MurmurSymbol {
            name: "xmark"
            size: 9
            font.weight: Font.Bold
            color: Design.colors.withOpacity(Design.colors.secondaryText, 0.65 + 0.35 * root.hoverAmount)
        }

        FocusRing {
            target: removeButton
            cornerRadius: 3
            visible: removeButton.visualFocus
        }
    }
}
