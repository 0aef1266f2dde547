pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Murmurscribe.Design

// A button whose label shrinks a little and dims while pressed; the caller
// supplies the label as contentItem (and any background). With reduce
// motion it only dims, without animation.
T.AbstractButton {
    id: root
    // The label's scale while pressed; callers use 0.9 to 0.96.
    property real pressedScale: 0.96
    // The focus ring's corners: half the width for a round button.
    property real focusRingRadius: 6
    readonly property bool reduceMotion: Design.reduceMotion

    implicitWidth: Math.max(root.implicitBackgroundWidth, root.implicitContentWidth + root.leftPadding + root.rightPadding)
    implicitHeight: Math.max(root.implicitBackgroundHeight, root.implicitContentHeight + root.topPadding + root.bottomPadding)
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Keys.onReturnPressed: root.clicked()
    Keys.onEnterPressed: root.clicked()

    // Applied to the label only, so a background keeps its size.
    property real labelScale: root.down && !root.reduceMotion ? root.pressedScale : 1
    property real labelOpacity: root.down ? 0.85 : 1
    Behavior on labelScale {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: Tokens.pressAnimation.duration
            easing: Tokens.pressAnimation.easing
        }
    }
    Behavior on labelOpacity {
        enabled: !root.reduceMotion
        NumberAnimation {
            duration: Tokens.pressAnimation.duration
            easing: Tokens.pressAnimation.easing
        }
    }
    Binding {
        target: root.contentItem
        property: "scale"
        value: root.labelScale
    }
    Binding {
        target: root.contentItem
        property: "opacity"
        value: root.labelOpacity
    }

    FocusRing {
        target: root
        cornerRadius: root.focusRingRadius
        visible: root.visualFocus
    }
}
