pragma ComponentBehavior: Bound
import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// The application's own icon in a rounded shape; where the application has
// none, a dark tile with the waveform symbol in the accent colour. Its user
// gives it its size. Decorative.
Item {
    id: root
    objectName: "appIconView"
    Accessible.ignored: true

    ApplicationIcon {
        id: icon
        objectName: "appIconImage"
        anchors.fill: parent
        cornerRadius: 10
        visible: icon.available
    }

    Rectangle {
        objectName: "appIconFallback"
        anchors.fill: parent
        visible: !icon.available
        radius: 10
        antialiasing: true
        color: Qt.rgba(26 / 255, 26 / 255, 25 / 255, 1)

        MurmurSymbol {
            objectName: "appIconFallbackSymbol"
            anchors.centerIn: parent
            name: "waveform"
            size: 20
            font.weight: Font.Medium
            color: Design.colors.accent
        }
    }
}
