pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import QtQuick.Window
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

    // The help shows in a window of its own, just below the button, as a
    // desktop tooltip does. Qt's tooltip is an item of the button's own
    // window, and these windows are barely taller than their buttons: it
    // lay over the row and took the click meant for the button under it.
    onShowsTooltipChanged: {
        if (root.showsTooltip) {
            tooltipDelay.restart()
        } else {
            tooltipDelay.stop()
            tooltipWindow.visible = false
        }
    }
    Timer {
        id: tooltipDelay
        interval: 700
        onTriggered: {
            const below = root.mapToGlobal(root.width / 2, root.height)
            tooltipWindow.x = Math.round(below.x - tooltipWindow.width / 2)
            tooltipWindow.y = Math.round(below.y + 6)
            tooltipWindow.visible = root.showsTooltip
        }
    }
    Window {
        id: tooltipWindow
        objectName: "floatingCircleButtonTooltip"
        flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
        transientParent: root.Window.window
        width: tooltipLabel.implicitWidth + 12
        height: tooltipLabel.implicitHeight + 8
        color: Design.colors.primaryText
        Text {
            id: tooltipLabel
            anchors.centerIn: parent
            text: root.help
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Design.colors.appBackground
        }
    }

    FocusRing {
        target: root
        cornerRadius: root.diameter / 2
        visible: root.visualFocus
    }
}
