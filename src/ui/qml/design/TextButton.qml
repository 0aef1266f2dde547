pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A link-like button: its label (optionally underlined and followed by an
// arrow), with no background, no padding and no press animation.
T.Button {
    id: root
    enum Emphasis { Secondary, Ink }
    // Font size in points.
    property real size: 13
    property int emphasis: TextButton.Secondary
    property bool showsArrow: false
    property bool underlined: false
    // 0 to 1 as a secondary label darkens under the pointer; only the hover
    // animates, not a change of the window's appearance.
    property real hoverAmount: root.emphasis === TextButton.Ink || (root.hovered && root.enabled) ? 1 : 0
    Behavior on hoverAmount {
        enabled: !Design.reduceMotion
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }
    readonly property color labelColor: Design.colors.mix(Design.colors.secondaryText, Design.colors.primaryText,
                                                          root.hoverAmount)

    padding: 0
    implicitWidth: root.implicitContentWidth
    implicitHeight: root.implicitContentHeight
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()
    opacity: !root.enabled ? 0.4 : (root.down ? 0.6 : 1)

    contentItem: Row {
        spacing: 3
        Text {
            objectName: "textButtonLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            font.pixelSize: root.size
            font.weight: root.emphasis === TextButton.Ink ? Font.Medium : Font.Normal
            font.underline: root.underlined
            color: root.labelColor
        }
        Text {
            objectName: "textButtonArrow"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.showsArrow
            text: "\u2192"
            font.pixelSize: root.size
            color: root.labelColor
            Accessible.ignored: true
        }
    }

    FocusRing {
        target: root
        cornerRadius: 3
        visible: root.visualFocus
    }
}
