pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Murmurscribe.Design

// The round icon button of the floating meeting windows (close, dismiss,
// marker): a symbol on a faint disc that turns to the selection fill while
// the pointer is over it. Only the disc takes clicks. Tab reaches it; Space
// and Return press it.
T.Button {
    id: root
    property string systemImage
    property real diameter: 20
    property color foreground: Design.colors.secondaryText
    // No tooltip when empty.
    property string help
    property string accessibleLabel

    // The tooltip shows while hovered, and only with a help text.
    readonly property bool showsTooltip: root.hovered && root.help.length > 0

    signal triggered()

    objectName: "floatingCircleButton"
    implicitWidth: root.diameter
    implicitHeight: root.diameter
    padding: 0
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    onClicked: root.triggered()

    Accessible.role: Accessible.Button
    Accessible.name: root.accessibleLabel
    Accessible.onPressAction: root.clicked()

    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = root.diameter / 2
            const dx = point.x - root.width / 2
            const dy = point.y - root.height / 2
            return dx * dx + dy * dy <= r * r
        }
    }

    background: Rectangle {
        objectName: "floatingCircleButtonDisc"
        implicitWidth: root.diameter
        implicitHeight: root.diameter
        radius: root.diameter / 2
        antialiasing: true
        color: root.hovered ? Design.colors.sidebarSelected
                            : (Design.dark ? Qt.rgba(250 / 255, 249 / 255, 246 / 255, 0.07)
                                           : Qt.rgba(20 / 255, 20 / 255, 19 / 255, 0.05))
    }

    contentItem: MurmurSymbol {
        objectName: "floatingCircleButtonSymbol"
        name: root.systemImage
        size: root.diameter >= 24 ? 10 : 9
        color: root.hovered ? Design.colors.primaryText : root.foreground
    }

    ToolTip.visible: root.showsTooltip
    ToolTip.text: root.help

    FocusRing {
        target: root
        cornerRadius: root.diameter / 2
        visible: root.visualFocus
    }
}
