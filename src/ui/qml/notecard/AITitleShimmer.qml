pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// Makes an item pulse between 40 % and 100 % opacity while it is on screen:
// the look of a text that a language model is still writing. Declared inside
// the item it pulses, which owns its opacity while it runs:
//   Text { id: title; AITitleShimmer { target: title } }
SequentialAnimation {
    id: root
    required property Item target
    // Turns on when the target comes on screen; off, the target rests at
    // 40 %.
    property bool on: false
    readonly property bool onScreen: root.target !== null && root.target.visible

    onOnScreenChanged: {
        if (root.onScreen)
            root.on = true
    }
    Component.onCompleted: {
        root.target.opacity = 0.4
        if (root.onScreen)
            root.on = true
    }

    running: root.on && root.onScreen
    loops: Animation.Infinite
    NumberAnimation {
        target: root.target
        property: "opacity"
        to: 1
        duration: 900
        easing: Tokens.standardAnimation.easing
    }
    NumberAnimation {
        target: root.target
        property: "opacity"
        to: 0.4
        duration: 900
        easing: Tokens.standardAnimation.easing
    }
}
