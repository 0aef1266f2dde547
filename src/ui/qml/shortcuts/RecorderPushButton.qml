pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// The push button both recorders draw: a bordered pill with its title,
// tinted with the accent while it listens, and the focus ring. Space, Return
// and a click press it; while it listens its owner takes every key.
T.Button {
    id: root
    property string title
    property bool recording: false

    implicitWidth: Math.max(120, root.implicitContentWidth + 24)
    implicitHeight: root.implicitContentHeight + 10
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    background: Rectangle {
        objectName: "recorderBezel"
        radius: 6
        antialiasing: true
        color: root.down || root.hovered ? Design.colors.controlFillHover : Design.colors.controlFill
        border.width: 1
        border.color: root.recording ? Design.colors.accent : Design.colors.subtleBorder
    }
    contentItem: Text {
        objectName: "recorderTitle"
        text: root.title
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: 13
        color: root.recording ? Design.colors.accent : Design.colors.primaryText
    }

    FocusRing {
        target: root
        cornerRadius: 6
        visible: root.visualFocus
    }
}
