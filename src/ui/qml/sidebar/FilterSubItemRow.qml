pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// One history category under Home: its symbol, title and, from one note
// on, the number of notes in a capsule; filled while it is the chosen
// filter, tinted while hovered.
T.AbstractButton {
    id: root
    property string title
    property string symbolName
    property string countText
    property bool showsCount: false
    property bool isSelected: false
    readonly property bool emphasized: root.isSelected || root.hovered
    // Asks for the category's menu: by the pointer at a point of the row,
    // or from the keyboard below it.
    signal menuRequested(real x, real y, bool byKeyboard)

    implicitWidth: 180
    implicitHeight: content.implicitHeight + 12
    leftPadding: 10
    rightPadding: 10
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: root.showsCount ? root.title + ", " + root.countText : root.title
    Accessible.selected: root.isSelected
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    Keys.onPressed: event => {
        const opens = event.key === Qt.Key_Menu
                      || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))
        if (!opens)
            return
        root.menuRequested(0, root.height, true)
        event.accepted = true
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => root.menuRequested(eventPoint.position.x, eventPoint.position.y, false)
    }

    background: Rectangle {
        objectName: "filterRowFill"
        radius: 6
        antialiasing: true
        color: root.isSelected ? Design.colors.sidebarSelected
               : (root.hovered ? Design.colors.hoverFill : "transparent")
        Behavior on color {
            ColorAnimation {
                duration: Tokens.hoverAnimation.duration
                easing: Tokens.hoverAnimation.easing
            }
        }
    }
    Row {
        id: content
        x: root.leftPadding
        width: root.availableWidth
        height: root.height
        spacing: 8
        MurmurSymbol {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            name: root.symbolName
            size: 12
            font.weight: Font.Medium
            color: root.emphasized ? Design.colors.primaryText : Design.colors.tertiaryText
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - 24 - (badge.visible ? badge.width + 8 : 0)
            text: root.title
            color: root.emphasized ? Design.colors.primaryText : Design.colors.secondaryText
            font.pixelSize: 13
            font.weight: root.isSelected ? Font.Medium : Font.Normal
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
    Rectangle {
        id: badge
        objectName: "filterRowCount"
        anchors.right: parent.right
        anchors.rightMargin: root.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: root.showsCount
        width: countLabel.implicitWidth + 12
        height: countLabel.implicitHeight + 4
        radius: height / 2
        antialiasing: true
        color: root.isSelected ? Qt.rgba(Design.colors.primaryText.r, Design.colors.primaryText.g,
                                         Design.colors.primaryText.b, 0.15)
                               : Design.colors.chipFill
        Text {
            id: countLabel
            anchors.centerIn: parent
            text: root.countText
            color: root.isSelected ? Design.colors.primaryText : Design.colors.secondaryText
            font.pixelSize: 11
            font.weight: Font.Medium
            Accessible.ignored: true
        }
    }

    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.visualFocus
    }
}
