pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick

// The live meeting panel's shared styles, which the main window's meeting
// start capsule draws with too. Constants only.
QtObject {
    // The labels of the panel's capsule buttons: 12-point medium.
    readonly property font controlFont: Qt.font({ pixelSize: 12, weight: Font.Medium })
    // The capsule chrome of a labelled button: the label inset this far at
    // both sides, the capsule this high whatever the label's font.
    readonly property real capsuleHorizontalInset: 14
    readonly property real capsuleHeight: 28
}
