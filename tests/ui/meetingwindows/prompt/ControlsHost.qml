import QtQuick
import Murmurscribe.Design
import Murmurscribe.Ui

// The four floating-window controls, and width stacks over rows of fixed
// ideal widths: the first child sets the width, later ones wrap to it.
Rectangle {
    id: root
    property real otherMaximum: -1
    property real firstWidth: 200
    property real otherWidth: 600
    width: 700
    height: 400
    color: Design.colors.appBackground

    Column {
        spacing: 8
        Row {
            spacing: 8
            FloatingCircleButton {
                objectName: "circle24"
                systemImage: "stop.fill"
                diameter: 24
                foreground: Design.colors.primaryText
                help: "Add a timestamped meeting marker"
                accessibleLabel: "Add meeting marker"
            }
            FloatingCircleButton {
                objectName: "circle20"
                systemImage: "xmark"
                diameter: 20
                help: "Don't record this meeting"
                accessibleLabel: "Don't record this meeting"
            }
            FloatingCircleButton {
                objectName: "circle18"
                systemImage: "xmark"
                diameter: 18
                accessibleLabel: "Dismiss"
            }
            CapsuleActionButton {
                objectName: "capsule"
                text: "Stop"
            }
            AppIconView {
                objectName: "icon"
                width: 40
                height: 40
            }
        }

        FirstChildWidthStack {
            objectName: "twoChildren"
            spacing: 10
            maxOtherWidth: root.otherMaximum
            Item {
                objectName: "twoFirst"
                implicitWidth: root.firstWidth
                implicitHeight: 30
            }
            // Wraps like text: one 15-point line per width it is given, of
            // the width it asks for.
            Item {
                id: other
                objectName: "twoOther"
                implicitWidth: root.otherWidth
                implicitHeight: Math.ceil(root.otherWidth / Math.max(other.width, 1)) * 15
            }
        }
        FirstChildWidthStack {
            objectName: "oneChild"
            spacing: 10
            Item {
                objectName: "onlyChild"
                implicitWidth: 180.2
                implicitHeight: 25
            }
        }
        FirstChildWidthStack {
            objectName: "noChildren"
            spacing: 10
        }
        FirstChildWidthStack {
            objectName: "hiddenSecond"
            spacing: 10
            maxOtherWidth: 440
            Item {
                implicitWidth: 120
                implicitHeight: 20
            }
            Item {
                visible: false
                implicitWidth: 400
                implicitHeight: 50
            }
        }
    }
}
