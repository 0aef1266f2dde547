pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Murmurscribe.Design

// The flat secondary button on the window background (Ground) or on a card
// (Card), optionally destructive. Hover changes the fill of an enabled
// button only; reduce motion stops its scaling and its animations.
T.Button {
    id: root
    enum Surface { Ground, Card }
    property int size: PrimaryButton.Regular
    property int surface: SecondaryButton.Ground
    property bool isDestructive: false
    property bool fillsWidth: false
    readonly property buttonMetrics metrics: Tokens.buttonMetrics(root.size)
    readonly property bool reduceMotion: Design.reduceMotion
    readonly property bool showsHover: root.hovered && root.enabled
    // 0 to 1 as the hover fill fades in; only the hover animates, not a
    // change of the window's appearance.
    property real hoverAmount: root.showsHover ? 1 : 0
    Behavior on hoverAmount {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: Tokens.hoverAnimation.duration
            easing: Tokens.hoverAnimation.easing
        }
    }

    horizontalPadding: root.metrics.horizontalPadding
    verticalPadding: 0
    implicitHeight: root.metrics.height
    implicitWidth: root.implicitContentWidth + root.leftPadding + root.rightPadding
    Layout.fillWidth: root.fillsWidth
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    opacity: !root.enabled ? 0.4 : (root.down ? 0.85 : 1)
    scale: root.down && !root.reduceMotion ? 0.98 : 1
    Behavior on scale {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: Tokens.buttonPressAnimation.duration
            easing: Tokens.buttonPressAnimation.easing
        }
    }
    Behavior on opacity {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: Tokens.buttonPressAnimation.duration
            easing: Tokens.buttonPressAnimation.easing
        }
    }

    contentItem: Text {
        objectName: "secondaryButtonLabel"
        text: root.text
        font.pixelSize: root.metrics.fontSize
        font.weight: Font.Medium
        color: root.isDestructive ? Design.colors.errorRed : Design.colors.primaryText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        maximumLineCount: 1
        elide: Text.ElideRight
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: Math.floor(root.metrics.fontSize * 0.8)
    }

    background: Rectangle {
        objectName: "secondaryButtonFill"
        implicitHeight: root.metrics.height
        radius: root.metrics.cornerRadius
        antialiasing: true
        color: root.surface === SecondaryButton.Card
               ? Design.colors.mix(Design.colors.controlFill, Design.colors.controlFillHover, root.hoverAmount)
               : Design.colors.mix(Design.colors.cardBackground, Design.colors.sidebarSelected, root.hoverAmount)
        border.width: Design.increasedContrast ? 1 : 0
        border.color: Design.colors.subtleBorder
    }

    FocusRing {
        target: root
        cornerRadius: root.metrics.cornerRadius
        visible: root.visualFocus
    }
}
