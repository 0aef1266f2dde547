pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Murmurscribe.Design

// A row of a dropdown's open list: the name, a checkmark on the current
// entry and the hover fill. Up and Down move the keyboard along the list.
PressButton {
    id: root
    property string name
    property bool selected: false
    property bool highlighted: false
    property bool singleLine: false
    // Room kept at the row's start (the language rows' pin slot).
    property Item leading: null
    signal hoverChanged(bool hovered)

    pressedScale: 1
    leftPadding: 12
    rightPadding: 12
    topPadding: 8
    bottomPadding: 8
    Accessible.role: Accessible.Button
    Accessible.name: root.name
    Keys.onSpacePressed: root.clicked()
    Keys.onDownPressed: root.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
    Keys.onUpPressed: root.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
    onHoveredChanged: root.hoverChanged(root.hovered)

    background: Rectangle {
        objectName: "dropdownRowFill"
        radius: 6
        antialiasing: true
        color: root.highlighted ? Design.colors.hoverFill : "transparent"
        Behavior on color {
            enabled: !Design.reduceMotion
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }
    contentItem: RowLayout {
        spacing: 6
        Text {
            objectName: "dropdownRowName"
            Layout.fillWidth: true
            text: root.name
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: Design.colors.primaryText
            wrapMode: root.singleLine ? Text.NoWrap : Text.Wrap
            elide: root.singleLine ? Text.ElideRight : Text.ElideNone
            maximumLineCount: root.singleLine ? 1 : 1000
            Accessible.ignored: true
        }
        MurmurSymbol {
            objectName: root.selected ? "dropdownRowCheckmark" : ""
            visible: root.selected
            name: "checkmark"
            size: 12
            color: Design.colors.primaryText
        }
    }
}
