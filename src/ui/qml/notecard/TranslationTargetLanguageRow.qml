pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// One language of the target picker: its name, left-aligned, on a rounded
// fill while the pointer is on it. The whole row takes the click; Return,
// Enter and Space press it as well.
T.AbstractButton {
    id: root
    required property string name
    readonly property bool isHovered: root.hovered

    implicitWidth: root.implicitContentWidth + root.leftPadding + root.rightPadding
    implicitHeight: root.implicitContentHeight + root.topPadding + root.bottomPadding
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: root.name

    contentItem: Text {
        text: root.name
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.Normal
        color: root.enabled ? Design.colors.primaryText : Design.colors.secondaryText
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        opacity: root.down ? 0.85 : 1
    }
    background: Rectangle {
        objectName: "translationTargetRowFill"
        radius: 6
        antialiasing: true
        color: root.isHovered ? Design.colors.hoverFill : "transparent"
    }

    // On the fill's own edge: the list clips what lies outside its rows.
    FocusRing {
        target: root
        anchors.margins: 0
        cornerRadius: 3
        visible: root.visualFocus
    }
}
