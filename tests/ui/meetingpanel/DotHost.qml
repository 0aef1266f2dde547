import QtQuick
import Murmurscribe.Design

// Breathing dots and a section rule over an area that counts the presses
// reaching it.
Rectangle {
    id: root
    property int pressesBeneath: 0
    width: 200
    height: 120
    color: Design.colors.appBackground

    MouseArea {
        objectName: "beneath"
        anchors.fill: parent
        onClicked: root.pressesBeneath += 1
    }
    BreathingDot {
        objectName: "dotSeven"
        x: 20
        y: 20
        size: 7
    }
    // Laid out taller than wide.
    BreathingDot {
        objectName: "dotFramed"
        x: 60
        y: 20
        width: 7
        height: 10
    }
    BreathingDot {
        objectName: "dotLarge"
        x: 100
        y: 10
        size: 40
    }
    LivePanelHairline {
        objectName: "hairline"
        y: 80
        width: root.width
    }
}
