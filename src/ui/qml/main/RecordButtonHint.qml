pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design

// A miniature of the record button.
Item {
    id: root
    implicitWidth: 26
    implicitHeight: 26

    MurmurShadowControl {
        shadowSource: disc
        sourceCornerRadius: disc.radius
    }
    // The outline is a gradient too, so it is a disc of its own under the
    // face, showing 0.8 points around it.
    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        antialiasing: true
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0; color: Design.dark ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(1, 1, 1, 0.9) }
            GradientStop { position: 1; color: Design.dark ? Qt.rgba(1, 1, 1, 0.05) : Qt.rgba(0.5, 0.5, 0.5, 0.2) }
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 0.8
            radius: width / 2
            antialiasing: true
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: Design.dark ? Qt.rgba(0.2, 0.2, 0.22, 1) : "white" }
                GradientStop { position: 1; color: Design.dark ? Qt.rgba(0.12, 0.12, 0.14, 1) : Qt.rgba(0.96, 0.96, 0.97, 1) }
            }
        }
    }
    Rectangle {
        anchors.centerIn: parent
        width: 14
        height: 14
        radius: 7
        color: Design.colors.withOpacity(Design.colors.primaryText, 0.8)
    }
}
